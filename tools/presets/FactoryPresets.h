#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace presets
{
// One factory preset as its source file gives it; values in the parameters' own units.
struct FactoryPreset
{
    juce::String name;
    float dryWet = 0.0f;
    float variation = 0.0f;
    float combTime = 0.0f;
    float feedback = 0.0f;
    juce::String description;
};

// Reads the source file's text: one preset per line, "name | dry_wet | variation |
// comb_time | feedback | description"; blank lines and lines starting with # are
// skipped. Throws std::runtime_error naming the line for a malformed one, a value
// out of its parameter's range, or a name used twice. (Whether the plug-in holds a
// value exactly as written, on its parameter's step, only the plug-in can tell:
// applyPreset checks that.)
std::vector<FactoryPreset> parseFactoryPresets(const juce::String& text);

// The plug-in's state blob holding the preset's four values, as the plug-in's
// getStateInformation would write it for them.
juce::MemoryBlock presetStateBlob(const FactoryPreset& preset);

// The four values the plug-in holds in a state blob, by parameter ID. Missing
// values (or a blob that is not the plug-in's) give an empty set.
juce::NamedValueSet valuesInStateBlob(const juce::MemoryBlock& blob);

// "Long Hall" -> "long-hall": the preset's part of its LV2 URI.
juce::String presetSlug(const juce::String& name);
} // namespace presets
