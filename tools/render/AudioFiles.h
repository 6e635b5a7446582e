#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace render
{
struct Audio
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
};

// Reads a mono or stereo WAV, AIFF or FLAC file (any format JUCE's basic set
// knows). Throws RenderError naming the file and what is wrong with it.
Audio readAudioFile(const juce::File& file);

// Writes a WAV file: 16- or 24-bit integer samples, or 32-bit float. Replaces
// whatever the file held. Throws RenderError.
void writeWavFile(const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bits);

// "32-bit float", "24-bit"
juce::String sampleFormatName(int bits);
} // namespace render
