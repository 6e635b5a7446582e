#pragma once

// Moving a state through a host's CLAP stream, which may take or give fewer bytes per
// call than asked for: each call continues where the last one stopped, until done.
#include <clap/stream.h>

#include <juce_core/juce_core.h>

#include <cstddef>

namespace brackwindClap
{
// Writes every byte of data; false as soon as the stream reports an error or stops
// taking bytes (a call that writes nothing, or claims more than it was given).
bool writeAll(const clap_ostream_t& stream, const void* data, std::size_t size);

// Reads until the stream's end into bytes; false, with bytes left empty, when the
// stream reports an error or gives more than maximumSize bytes (no state of this
// plug-in comes near that: the stream is not one of its states).
bool readAll(const clap_istream_t& stream, juce::MemoryBlock& bytes, std::size_t maximumSize);
} // namespace brackwindClap
