#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterDefinitions.h"

#include <algorithm>
#include <utility>
#include <vector>

// Type of the parameter tree, and so the root tag of the saved state.
inline constexpr const char* parameterTreeType = "Parameters";

// Whether a restored state's root is the parameter tree: its tag is compared without
// regard to letter case.
inline bool isParameterTree(const juce::XmlElement& root)
{
    return root.getTagName().equalsIgnoreCase(parameterTreeType);
}

// The state blob a new instance saves holding these values (parameter ID, value as
// decimal text): the tree with one PARAM each, in ascending ID order.
inline juce::MemoryBlock parameterStateBlob(std::vector<std::pair<juce::String, juce::String>> values)
{
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
    juce::XmlElement root(parameterTreeType);
    for (const auto& [id, value] : values)
    {
        auto* child = root.createNewChildElement("PARAM");
        child->setAttribute("id", id);
        child->setAttribute("value", value);
    }
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary(root, blob);
    return blob;
}

// The layout in host order: dry_wet, variation, comb_time, feedback.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
