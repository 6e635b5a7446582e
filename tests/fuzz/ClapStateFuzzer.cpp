// Feeds arbitrary bytes to the CLAP's state loading the way a host hands a project's
// saved state back: the built Brackwind.clap is loaded as a host loads it, and the bytes
// go through the plug-in's state extension, through a stream whose piece size per call
// the first byte chooses (ClapHarness.h, which also holds the invariants every input
// must keep). Its own states and VST3 component states (with the framework's trailer)
// both load, so both seed it.
#include "ClapHarness.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const auto error = clapHarness::load(BRACKWIND_CLAP_MODULE);
    if (!error.empty())
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto error = clapHarness::restoreShaped(data, size);
    if (!error.empty())
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return 0;
}
