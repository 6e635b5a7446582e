#pragma once

#include "AudioStreams.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace render
{
// Opens a mono or stereo audio file in any format and encoding libsndfile decodes
// (WAV with its compressed encodings, RF64, AIFF, FLAC, Ogg Vorbis, Opus, MP3 and
// more), recognised by its content, for reading chunk by chunk. Checked first:
// channels, a sample rate from 8000 to 384000 Hz, and that the file holds every
// frame its header promises. A file found damaged while it is read (cut short,
// undecodable) fails the read. Errors are RenderErrors of one line, "input PATH:
// what is wrong".
std::unique_ptr<AudioSource> openAudioFile(const juce::File& file);

// Throws the RenderError for this input and reason.
[[noreturn]] void failInput(const juce::File& file, const juce::String& reason);

// "holds 1200 of the 4800 frames its header promises" and the like.
juce::String shortfallText(std::int64_t held, std::int64_t promised);
} // namespace render
