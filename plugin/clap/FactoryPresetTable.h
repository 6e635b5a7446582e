#pragma once

// The factory presets inside the module, generated from their source file
// (cmake/FactoryPresetTable.cmake), in the file's order. Values are the file's text.
#include <cstddef>

struct FactoryPresetEntry
{
    const char* name; // also the key a host loads it by
    const char* dryWet;
    const char* variation;
    const char* combTime;
    const char* feedback;
    const char* description;
};

extern const FactoryPresetEntry factoryPresetTable[];
extern const std::size_t factoryPresetCount;
