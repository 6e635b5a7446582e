#include "ParameterLayout.h"

namespace
{
struct ParameterDefinition
{
    const char* id;
    float start, end, interval, skew, defaultValue;
};

// Host order. The skews give the short end of variation and comb_time, and the
// long end of feedback, most of the knob travel.
constexpr ParameterDefinition parameterDefinitions[] = {
    { ParameterIds::dryWet, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f },
    { ParameterIds::variation, 0.0f, 1.0f, 0.0001f, 0.3f, 0.1f },
    { ParameterIds::combTime, 0.01f, 3.9f, 0.0001f, 0.3f, 1.0f },
    { ParameterIds::feedback, 0.0f, 1.0f, 0.001f, 2.0f, 0.3f },
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& definition : parameterDefinitions)
    {
        layout.add(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{ definition.id, 0 }, definition.id,
            juce::NormalisableRange<float>{ definition.start, definition.end, definition.interval, definition.skew },
            definition.defaultValue));
    }
    return layout;
}
