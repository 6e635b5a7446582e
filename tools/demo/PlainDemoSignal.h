#pragma once

// The built-in demo without JUCE, so that the renderer (brackwind-render with no input)
// and the web page (compiled to WebAssembly) play the same samples from one definition.
// Stereo: percussive noise bursts panned around the field, then a decaying tone, then a
// last burst, with gaps in which the reverb is heard; the same samples on every call.
namespace DemoSignal
{
inline constexpr double seconds = 4.0;

// Frames of the demo at sampleRate.
int length(double sampleRate);

// Writes the demo's length(sampleRate) frames.
void generate(double sampleRate, float* left, float* right);
} // namespace DemoSignal
