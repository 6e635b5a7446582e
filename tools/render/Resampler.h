#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace render
{
// The samples converted from one rate to another by band-limited (windowed-sinc)
// interpolation; going down, the cutoff drops below the new Nyquist frequency so
// that nothing folds back. The result has round(length * to / from) samples and
// no delay: sample n of the output is the input at time n / to.
juce::AudioBuffer<float> resample(const juce::AudioBuffer<float>& input, double fromRate, double toRate);
} // namespace render
