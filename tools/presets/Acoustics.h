#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// Room-acoustics figures of an impulse response, used to choose and document the
// factory presets. Plain C++ so that they can be checked on synthetic decays.
namespace presets
{
// The time the response takes to decay by 60 dB, in seconds, from Schroeder's
// backward integration of the energy with a straight-line fit of the decay curve
// from -5 dB to -35 dB (T30), or to -25 dB (T20) when the data ends too soon.
// Nothing when the response does not fall by 25 dB within the first 80 % of the
// data (too long to measure, or held as by a freeze) or is silent.
std::optional<double> reverberationTime(const std::vector<float>& left, const std::vector<float>& right,
                                        double sampleRate);

struct StereoWidth
{
    double sideToMid = 0.0;   // side energy / mid energy: 0 mono, 1 as much side as mid
    double correlation = 1.0; // normalised inter-channel correlation: 1 mono, 0 unrelated, -1 opposite
};

// Of the samples from start on. A silent stretch gives sideToMid 0 and correlation 1.
StereoWidth stereoWidth(const std::vector<float>& left, const std::vector<float>& right, std::size_t start);
} // namespace presets
