/*
 * Turns the shared definitions table into the host's parameter layout, one float parameter per
 * entry, in table order.
 */
#include "ParameterLayout.h"

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& definition : parameterDefinitions)
    {
        // The ID doubles as the display name, and the range applies each entry's interval and
        // skew.
        layout.add(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{ definition.id, 0 }, definition.id,
            juce::NormalisableRange<float>{ definition.start, definition.end, definition.interval, definition.skew },
            definition.defaultValue));
    }
    return layout;
}
