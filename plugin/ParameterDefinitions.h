#pragma once

// The four automatable parameters without JUCE: their IDs, ranges and defaults, for
// the plug-in's layout and for the web build of the engine, which shares them.

// Their IDs are stored in host projects and saved states: never rename them.
namespace ParameterIds
{
inline constexpr const char* dryWet = "dry_wet";
inline constexpr const char* variation = "variation";
inline constexpr const char* combTime = "comb_time";
inline constexpr const char* feedback = "feedback";
} // namespace ParameterIds

struct ParameterDefinition
{
    const char* id;
    float start, end, interval, skew, defaultValue;
};

// Host order. The skews give the short end of variation and comb_time, and the
// long end of feedback, most of the knob travel.
inline constexpr ParameterDefinition parameterDefinitions[] = {
    { ParameterIds::dryWet, 0.0f, 1.0f, 0.01f, 1.0f, 1.0f },
    { ParameterIds::variation, 0.0f, 1.0f, 0.0001f, 0.3f, 0.1f },
    { ParameterIds::combTime, 0.01f, 3.9f, 0.0001f, 0.3f, 1.0f },
    { ParameterIds::feedback, 0.0f, 1.0f, 0.001f, 2.0f, 0.3f },
};
