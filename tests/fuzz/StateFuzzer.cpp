// Feeds arbitrary bytes to setStateInformation and checks the invariants of
// StateInvariants.h after every input: parameters finite and in range, a blob the
// format rejects changes nothing, and what is saved afterwards restores as itself.
#include "StateInvariants.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
BrackwindAudioProcessor* processor = nullptr;
BrackwindAudioProcessor* mirror = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // All live until the process ends: libFuzzer leaves through exit(), where
    // destroying them would race JUCE's own shutdown of its singletons.
    new juce::ScopedJuceInitialiser_GUI();
    processor = new BrackwindAudioProcessor();
    mirror = new BrackwindAudioProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto broken = stateInvariants::restore(*processor, *mirror, data, size);
    if (!broken.empty())
    {
        std::fprintf(stderr, "invariant broken: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
