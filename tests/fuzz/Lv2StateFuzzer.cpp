// Feeds arbitrary bytes to the LV2 plug-in's state restore the way a host hands back a
// session's or a preset's state: the built LV2 binary is loaded and instantiated as a
// host does, and the bytes go through the framework's LV2 wrapper (Lv2Harness.h, which
// also holds the invariants every input must keep).
#include "Lv2Harness.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const auto error = lv2Harness::load(BRACKWIND_LV2_BINARY);
    if (!error.empty())
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto error = lv2Harness::restore(data, size);
    if (!error.empty())
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return 0;
}
