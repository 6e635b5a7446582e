// Feeds arbitrary bytes to the VST3 component's setState the way a host hands a
// project's saved component state back, trailer data included: the built bundle is
// loaded as a host loads it, and the bytes go through the framework's VST3 wrapper
// (Vst3Harness.h, which also holds the invariants every input must keep). The first byte
// shapes the host's stream (the size of the pieces it moves per call, whether it offers
// ISizeableStream), so that the wrapper's read and write loops are reached.
#include "Vst3Harness.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const auto error = vst3Harness::load(BRACKWIND_VST3_MODULE);
    if (!error.empty())
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto error = vst3Harness::restoreShaped(data, size);
    if (!error.empty())
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return 0;
}
