// Feeds arbitrary bytes to the built Brackwind.clap, loaded as a host loads it
// (ClapHarness.h, which also holds the invariants every input must keep). Two targets:
//   brackwind_clap_fuzzer: the bytes go through the state extension the way a host hands
//     a project's saved state back, through a stream whose piece size per call the first
//     byte chooses. Its own states and VST3 component states (with the framework's
//     trailer) both load, so both seed it.
//   brackwind_clap_preset_fuzzer (BRACKWIND_FUZZ_PRESET_FILE): the bytes are a preset
//     file in the user's VST3 preset folder, crawled by a host's preset indexer and
//     loaded with preset-load. The factory presets' files seed it.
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
#ifdef BRACKWIND_FUZZ_PRESET_FILE
    const auto error = clapHarness::loadPresetFile(data, size);
#else
    const auto error = clapHarness::restoreShaped(data, size);
#endif
    if (!error.empty())
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
    return 0;
}
