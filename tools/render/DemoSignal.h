#pragma once

#include "PlainDemoSignal.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace render
{
inline constexpr double demoSeconds = DemoSignal::seconds;

// The built-in demo (PlainDemoSignal.h) in a stereo buffer: the same samples on every
// call for a given rate, and the same as the web page plays.
juce::AudioBuffer<float> makeDemoSignal(double sampleRate);
} // namespace render
