#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterDefinitions.h"

// Type of the parameter tree, and so the root tag of the saved state.
inline constexpr const char* parameterTreeType = "Parameters";

// Whether a restored state's root is the parameter tree: its tag is compared without
// regard to letter case.
inline bool isParameterTree(const juce::XmlElement& root)
{
    return root.getTagName().equalsIgnoreCase(parameterTreeType);
}

// The layout in host order: dry_wet, variation, comb_time, feedback.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
