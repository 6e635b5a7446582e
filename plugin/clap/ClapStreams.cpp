/*
 * Moves bytes through a host's CLAP streams: writeAll keeps writing from where the last call
 * stopped until every byte is taken, and readAll keeps reading until the stream reports its end,
 * within a size limit.
 */
#include "ClapStreams.h"

#include <algorithm>
#include <cstdint>

namespace brackwindClap
{
bool writeAll(const clap_ostream_t& stream, const void* data, std::size_t size)
{
    if (stream.write == nullptr)
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t done = 0; done < size;)
    {
        const auto remaining = static_cast<std::uint64_t>(size - done);
        const std::int64_t written = stream.write(&stream, bytes + done, remaining);
        // A call that writes nothing would repeat forever, and a count over remaining would move
        // done past size, so both end the write as a failure.
        if (written <= 0 || static_cast<std::uint64_t>(written) > remaining)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool readAll(const clap_istream_t& stream, juce::MemoryBlock& bytes, std::size_t maximumSize)
{
    bytes.reset();
    if (stream.read == nullptr)
        return false;
    constexpr std::size_t piece = 4096;
    juce::MemoryBlock buffer(piece);
    for (;;)
    {
        const std::int64_t read = stream.read(&stream, buffer.getData(), piece);
        // A read of 0 is the stream's end; an empty stream gives empty bytes and true.
        if (read == 0)
            return true;
        // The limit is checked before appending, so bytes never grows past maximumSize.
        if (read < 0 || static_cast<std::uint64_t>(read) > piece ||
            bytes.getSize() + static_cast<std::size_t>(read) > maximumSize)
        {
            bytes.reset();
            return false;
        }
        bytes.append(buffer.getData(), static_cast<std::size_t>(read));
    }
}
} // namespace brackwindClap
