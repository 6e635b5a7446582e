/*
 * Drives a BrackwindAudioProcessor as a host would. Parameters are set in plain units through the
 * normalised host path, raw tree values are read back, the buses are switched between mono and
 * stereo, and audio is run through processBlock in blocks of changing size. Tests typically set
 * the layout and parameters, call process, and then inspect the channels in place or compare them
 * bit for bit with bitsOf.
 */
#pragma once

#include "../support/SignalLevel.h"
#include "ParameterLayout.h"
#include "PluginProcessor.h"

#include <cstdint>
#include <cstring>
#include <vector>

// Helpers for driving the processor as a host would.
namespace fixture
{
inline void setParameter(BrackwindAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.treeState.getParameter(id);
    // Goes through convertTo0to1 and setValueNotifyingHost, so the value is clamped and snapped
    // exactly as a host write is. The id must name an existing parameter.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Sets all four, in the order block processing reads them: dry_wet, comb_time, variation, feedback.
inline void setParameters(BrackwindAudioProcessor& processor, const float (&values)[4])
{
    setParameter(processor, ParameterIds::dryWet, values[0]);
    setParameter(processor, ParameterIds::combTime, values[1]);
    setParameter(processor, ParameterIds::variation, values[2]);
    setParameter(processor, ParameterIds::feedback, values[3]);
}

inline float rawValue(BrackwindAudioProcessor& processor, const char* id)
{
    // This is the value the tree stores, after any clamping and snapping.
    return processor.treeState.getRawParameterValue(id)->load();
}

using brackwind::level::noise;

inline std::uint32_t bitsOf(float x)
{
    std::uint32_t bits = 0;
    // memcpy copies the float's exact bit pattern, so comparisons can tell signed zeros and
    // different NaNs apart, which float == cannot.
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

inline bool setLayout(BrackwindAudioProcessor& processor, int channels)
{
    // Any count other than 1 selects stereo.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    return processor.setBusesLayout(layout);
}

// Runs channels (each the same length) through the processor in blocks of the given sizes, cycled.
inline void process(BrackwindAudioProcessor& processor, std::vector<std::vector<float>>& channels,
                    const std::vector<int>& blockSizes)
{
    const int numChannels = static_cast<int>(channels.size());
    const int length = static_cast<int>(channels[0].size());
    juce::MidiBuffer midi;
    int start = 0;
    for (size_t b = 0; start < length; ++b)
    {
        // Block sizes repeat cyclically and the last block is cut to what remains. For example,
        // length 10 with sizes {4, 3} gives blocks 4, 3, 3. Every size must be positive for start
        // to advance, and channels and blockSizes must not be empty.
        const int size = std::min(blockSizes[b % blockSizes.size()], length - start);
        std::vector<float*> pointers;
        for (auto& channel : channels)
            pointers.push_back(channel.data() + start);
        // The buffer refers to the channel data instead of owning a copy, so processBlock's output
        // lands back in channels in place.
        juce::AudioBuffer<float> block(pointers.data(), numChannels, size);
        processor.processBlock(block, midi);
        start += size;
    }
}
} // namespace fixture
