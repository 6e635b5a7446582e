#pragma once

// The renderer's built-in demo (tools/render/DemoSignal.cpp) without JUCE, sample for
// sample: the same bursts, the same random sequence and the same arithmetic, so that
// the page plays what brackwind-render renders.
namespace DemoSignal
{
inline constexpr double seconds = 4.0;

// Frames of the demo at sampleRate.
int length(double sampleRate);

// Writes the demo's length(sampleRate) frames.
void generate(double sampleRate, float* left, float* right);
} // namespace DemoSignal
