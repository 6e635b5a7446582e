#pragma once

#include "AudioStreams.h"

#include <memory>

namespace render
{
// Converts a source to another sample rate as it is read, with libsoxr's
// very-high-quality linear-phase filter. It gives round(length * to / from)
// frames with no delay: frame n is the input at time n / to.
std::unique_ptr<AudioSource> resampled(std::unique_ptr<AudioSource> input, double toRate);

// The same for samples held in memory.
juce::AudioBuffer<float> resample(const juce::AudioBuffer<float>& input, double fromRate, double toRate);
} // namespace render
