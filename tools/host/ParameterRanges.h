#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace host
{
// One of the plug-in's parameters as its layout defines it.
struct ParameterRange
{
    juce::String id;
    juce::NormalisableRange<float> range;

    bool contains(float value) const { return value >= range.start && value <= range.end; }
    // "0.01 to 3.9"
    juce::String text() const;
};

// The parameters in host order, read from the plug-in's own layout.
const std::vector<ParameterRange>& parameterRanges();

// The parameter with this ID, or null.
const ParameterRange* findParameterRange(const juce::String& id);

// "dry_wet, variation, comb_time, feedback"
juce::String parameterIdList();

// Shortest decimal text that reads back as the same float: 0.01f gives "0.01".
juce::String formatNumber(float value);
} // namespace host
