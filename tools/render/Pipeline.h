#pragma once

#include "AudioStreams.h"

#include <memory>

namespace render
{
// Overlapping reading, processing and writing: decoding runs ahead of the render
// on a thread of its own, and encoding runs behind it on another, each through a
// few chunks of chunkFrames (memory stays fixed, whatever the length). Errors on
// those threads come out of the next read(), write() or finish().
std::unique_ptr<AudioSource> readAhead(std::unique_ptr<AudioSource> input, int chunkFrames);
std::unique_ptr<AudioSink> writeBehind(std::unique_ptr<AudioSink> output, int channels, int chunkFrames);
} // namespace render
