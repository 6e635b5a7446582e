/*
 * Stores URIs in a vector where URID n names uris[n - 1], so IDs start at 1 and 0 is never handed
 * out. map finds a URI by linear search or appends it if unknown, and unmap returns null for IDs
 * outside 1 to size. Both take a UridTable pointer as their handle.
 */
#pragma once

// A test host's URI <-> number table, for the LV2 URID map and unmap features.

#include <lv2/urid/urid.h>

#include <algorithm>
#include <string>
#include <vector>

struct UridTable
{
    std::vector<std::string> uris;

    static LV2_URID map(LV2_URID_Map_Handle handle, const char* uri)
    {
        auto& table = *static_cast<UridTable*>(handle);
        const auto found = std::find(table.uris.begin(), table.uris.end(), uri);
        if (found != table.uris.end())
            return static_cast<LV2_URID>(found - table.uris.begin() + 1);
        table.uris.emplace_back(uri);
        return static_cast<LV2_URID>(table.uris.size());
    }
    static const char* unmap(LV2_URID_Unmap_Handle handle, LV2_URID urid)
    {
        auto& table = *static_cast<UridTable*>(handle);
        return urid >= 1 && urid <= table.uris.size() ? table.uris[urid - 1].c_str() : nullptr;
    }
};
