#include "ParameterLayout.h"

namespace
{
struct ParameterSpec
{
    const char* id;
    float start, end, interval, skew, defaultValue;
};

// Host order. The skews give the short end of variation and comb_time, and the
// long end of feedback, most of the knob travel.
constexpr ParameterSpec parameterSpecs[] = {
    { ParameterIds::dryWet, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f },
    { ParameterIds::variation, 0.0f, 1.0f, 0.0001f, 0.3f, 0.1f },
    { ParameterIds::combTime, 0.01f, 3.9f, 0.0001f, 0.3f, 1.0f },
    { ParameterIds::feedback, 0.0f, 1.0f, 0.001f, 2.0f, 0.3f },
};
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : parameterSpecs)
    {
        layout.add(std::make_unique<juce::AudioParameterFloat>(
            juce::ParameterID{ spec.id, 0 }, spec.id,
            juce::NormalisableRange<float>{ spec.start, spec.end, spec.interval, spec.skew }, spec.defaultValue));
    }
    return layout;
}
