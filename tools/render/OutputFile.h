#pragma once

#include "AudioStreams.h"

#include <juce_core/juce_core.h>

#include <cstdint>

#include <memory>
#include <optional>

namespace render
{
// The output file's format, chosen by its name's extension.
enum class FileFormat
{
    wav,  // .wav: 16- or 24-bit integer, or 32-bit float (the default); RF64 past 4 GiB
    flac, // .flac: 16- or 24-bit (the default)
    aiff  // .aif, .aiff: 16- or 24-bit (the default)
};

std::optional<FileFormat> formatForFile(const juce::File& file);
// "WAV", "FLAC", "AIFF"
juce::String formatName(FileFormat format);
bool formatTakes(FileFormat format, int bits);
int defaultBits(FileFormat format);
// "16 or 24", "16, 24 or 32 (float)"
juce::String bitsAllowed(FileFormat format);
// "32-bit float", "24-bit"
juce::String sampleFormatName(int bits);

// Throws RenderError when the format cannot hold this much audio (AIFF's sizes
// are 32-bit).
void checkCapacity(const juce::File& file, FileFormat format, int channels, int bits, std::int64_t frames);

// Writes samples to file in the given format (the file is replaced). Write errors,
// a full disk included, come out of write() or finish() as RenderErrors naming
// the file.
std::unique_ptr<AudioSink> createAudioFileWriter(const juce::File& file, FileFormat format, double sampleRate,
                                                 int channels, int bits);

// The same encoder on a seekable stream that the caller keeps and checks; errors
// name the file given.
std::unique_ptr<AudioSink> createAudioStreamWriter(juce::OutputStream& stream, const juce::File& name,
                                                   FileFormat format, double sampleRate, int channels, int bits);
} // namespace render
