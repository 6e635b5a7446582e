// Feeds arbitrary bytes to setStateInformation. Every input must leave the four
// parameters finite and in range, and an input that the state format rejects
// (too short, another magic number, a length field of zero or less) must change
// nothing at all.
#include "PluginProcessor.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace
{
BrackwindAudioProcessor* processor = nullptr;

bool formatRejects(const std::uint8_t* data, std::size_t size)
{
    if (size < 9)
        return true;
    if (juce::ByteOrder::littleEndianInt(data) != 0x21324356)
        return true;
    return static_cast<int>(juce::ByteOrder::littleEndianInt(data + 4)) <= 0;
}

juce::MemoryBlock savedState()
{
    juce::MemoryBlock blob;
    processor->getStateInformation(blob);
    return blob;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Both live until the process ends: libFuzzer leaves through exit(), where
    // destroying them would race JUCE's own shutdown of its singletons.
    new juce::ScopedJuceInitialiser_GUI();
    processor = new BrackwindAudioProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto before = savedState();
    processor->setStateInformation(data, static_cast<int>(size));

    for (auto* parameter : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        const float value = ranged->convertFrom0to1(ranged->getValue());
        const auto& range = ranged->getNormalisableRange();
        if (!std::isfinite(value) || value < range.start || value > range.end)
            std::abort();
    }
    if (formatRejects(data, size) && savedState() != before)
        std::abort();
    return 0;
}
