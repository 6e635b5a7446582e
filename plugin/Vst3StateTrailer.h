#pragma once

// The trailer that the framework's VST3 wrapper saves behind the plug-in's own state: a
// 64-bit zero, the wrapper's private data, its 64-bit size and "JUCEPrivateData". Without
// JUCE: read where another format loads a VST3 component state as a host stored it, and by
// the tests. A trailer counts only when it fits in the block and has its zero; otherwise
// the whole block is the plug-in's (as the patched wrapper reads it, cmake/patches/juce/).
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vst3StateTrailer
{
struct Split
{
    std::size_t pluginSize = 0;
    bool hasTrailer = false;
};

inline Split split(const std::uint8_t* data, std::size_t size)
{
    constexpr char identifier[] = "JUCEPrivateData";
    constexpr std::size_t identifierSize = sizeof(identifier) - 1;
    constexpr std::size_t fieldSize = 8;
    if (data == nullptr || size < identifierSize + 2 * fieldSize ||
        std::memcmp(data + size - identifierSize, identifier, identifierSize) != 0)
        return { size, false };
    std::uint64_t privateSize = 0;
    std::memcpy(&privateSize, data + size - identifierSize - fieldSize, fieldSize);
    const std::size_t room = size - identifierSize - 2 * fieldSize;
    if (privateSize > room)
        return { size, false };
    const std::size_t pluginSize = room - static_cast<std::size_t>(privateSize);
    std::uint64_t marker = 0;
    std::memcpy(&marker, data + pluginSize, fieldSize);
    if (marker != 0)
        return { size, false };
    return { pluginSize, true };
}
} // namespace vst3StateTrailer
