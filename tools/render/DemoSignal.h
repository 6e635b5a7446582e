#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace render
{
inline constexpr double demoSeconds = 4.0;

// The built-in demo, stereo: percussive noise bursts panned around the field,
// then a decaying tone, then a last burst, with gaps in which the reverb is heard.
// The same samples on every call for a given rate.
juce::AudioBuffer<float> makeDemoSignal(double sampleRate);
} // namespace render
