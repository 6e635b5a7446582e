#pragma once

// The framing of the bytes a host hands back, without JUCE: shared by the fuzz targets
// and the replay of their inputs through the built binaries.
#include "../../plugin/Vst3StateTrailer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace blobFraming
{
inline std::uint32_t littleEndian32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The framing checks of the plug-in's blob format that refuse a blob before any text is
// read: the magic number, and a text length that is positive.
inline bool formatRejects(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (size < 9 || littleEndian32(bytes) != 0x21324356)
        return true;
    return static_cast<std::int32_t>(littleEndian32(bytes + 4)) <= 0;
}

// The framework's VST3 wrapper saves its own data behind the plug-in's (the plug-in's
// own header, shared with the CLAP's loading of VST3 states).
using WrapperSplit = vst3StateTrailer::Split;

inline WrapperSplit splitWrapperTrailer(const std::uint8_t* data, std::size_t size)
{
    return vst3StateTrailer::split(data, size);
}

// The text form of a block in which the framework's LV2 wrapper stores a state (its
// MemoryBlock::toBase64Encoding): the byte count, a dot, and six bits per character,
// least significant first, from its own alphabet.
inline std::vector<std::uint8_t> frameworkBase64(const std::uint8_t* data, std::size_t size)
{
    static constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    const auto count = std::to_string(size);
    std::vector<std::uint8_t> text(count.begin(), count.end());
    text.push_back('.');
    const std::size_t numChars = (size * 8 + 5) / 6;
    for (std::size_t i = 0; i < numChars; ++i)
    {
        unsigned bits = 0;
        for (std::size_t b = 0; b < 6; ++b)
        {
            const std::size_t bit = i * 6 + b;
            if (bit / 8 < size)
                bits |= ((data[bit / 8] >> (bit % 8)) & 1u) << b;
        }
        text.push_back(static_cast<std::uint8_t>(alphabet[bits]));
    }
    return text;
}
} // namespace blobFraming
