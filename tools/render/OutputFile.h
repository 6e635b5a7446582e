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
    aiff, // .aif, .aiff: 16- or 24-bit (the default)
    ogg,  // .ogg: Ogg Vorbis, variable bit rate by --quality
    opus, // .opus: Ogg Opus, variable bit rate by --quality
    mp3   // .mp3: MPEG-1/2 Layer III (LAME), variable bit rate by --quality
};

std::optional<FileFormat> formatForFile(const juce::File& file);
// "WAV", "FLAC", "AIFF", "Ogg Vorbis", "Opus", "MP3"
juce::String formatName(FileFormat format);
// Ogg Vorbis, Opus and MP3: compressed with a loss, set by a quality rather than bits.
bool isLossy(FileFormat format);
bool formatTakes(FileFormat format, int bits);
// 0 for the lossy formats, which take no --bits.
int defaultBits(FileFormat format);
// "16 or 24", "16, 24 or 32 (float)"
juce::String bitsAllowed(FileFormat format);
// "32-bit float", "24-bit"
juce::String sampleFormatName(int bits);

// How the encoder is set: the integer or float samples of a lossless format, or
// the quality (0 to 1, 1 the best) of a lossy one.
struct Encoding
{
    FileFormat format = FileFormat::wav;
    int bits = 32;
    double quality = 0.6;
};
inline constexpr double defaultQuality = 0.6;
// "32-bit float WAV", "Opus at quality 0.6"
juce::String encodingName(const Encoding& encoding);

// Throws RenderError when the format cannot hold this much audio (AIFF's sizes
// are 32-bit).
void checkCapacity(const juce::File& file, FileFormat format, int channels, int bits, std::int64_t frames);

// Writes samples to file with libsndfile (the file is replaced). Write errors, a
// full disk included, and a rate or channel count the format cannot take come out
// of the constructor, write() or finish() as RenderErrors naming the file, or name
// when given (the file the user asked for, when this is its temporary).
std::unique_ptr<AudioSink> createAudioFileWriter(const juce::File& file, const Encoding& encoding, double sampleRate,
                                                 int channels, std::optional<juce::File> name = std::nullopt);

// The same encoder on a seekable stream that the caller keeps; errors name the
// file given. (Reading back is not needed by the formats' writers used here.)
std::unique_ptr<AudioSink> createAudioStreamWriter(juce::OutputStream& stream, const juce::File& name,
                                                   const Encoding& encoding, double sampleRate, int channels);
} // namespace render
