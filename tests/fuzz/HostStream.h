#pragma once

// A VST3 host's stream over a block of memory, shaped as hosts shape theirs: it may move
// fewer bytes per read or write than asked for (a host that streams its project file in
// blocks), may not offer ISizeableStream, and may end or fail part of the way through.
// Lives on the stack: reference counting is not needed. (The SDK's interfaces have no
// virtual destructors by design: objects are released through them, never deleted.)
#include <pluginterfaces/base/ibstream.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace hostStream
{
using Bytes = std::vector<std::uint8_t>;

struct Shape
{
    // The most bytes that one read or write moves; 0: as many as asked for.
    std::size_t piece = 0;
    // Whether the stream offers ISizeableStream (the wrapper then reads up to its size),
    // and how many bytes more than it holds that reports (some hosts report a wrong size).
    bool sizeable = true;
    std::size_t oversize = 0;
    // Once this many bytes lie before the position, a read or write fails (returns
    // kResultFalse) or, if ends is set, moves no bytes (the end of the stream, or a stream
    // that stops taking bytes).
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    bool ends = false;

    bool whole() const
    {
        return piece == 0 && sizeable && oversize == 0 && limit == std::numeric_limits<std::size_t>::max();
    }
};

// The shape that a fuzz input's first byte chooses: the high bit leaves ISizeableStream
// out; the others give the piece size: 0 none, 1 to 111 that many bytes, 112 to 127 the
// powers of two from 128 bytes (4096 at 117) to 4 MiB.
inline Shape shapeFromByte(std::uint8_t byte)
{
    const unsigned code = byte & 0x7fu;
    Shape shape;
    shape.sizeable = (byte & 0x80u) == 0;
    shape.piece = code < 112 ? code : std::size_t{ 1 } << (code - 105);
    return shape;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class Stream final : public Steinberg::IBStream, public Steinberg::ISizeableStream
{
public:
    explicit Stream(Shape streamShape = {})
        : shape(streamShape)
    {
    }
    explicit Stream(const Bytes& contents, Shape streamShape = {})
        : shape(streamShape)
        , bytes(contents)
    {
    }
    virtual ~Stream() = default;

    const Bytes& contents() const { return bytes; }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override
    {
        using namespace Steinberg;
        if (sameId(iid, FUnknown_iid) || sameId(iid, IBStream_iid))
            *object = static_cast<IBStream*>(this);
        else if (shape.sizeable && sameId(iid, ISizeableStream_iid))
            *object = static_cast<ISizeableStream*>(this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read(void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        if (numBytesRead != nullptr)
            *numBytesRead = 0;
        if (numBytes < 0)
            return Steinberg::kInvalidArgument;
        if (const auto refused = atLimit())
            return *refused;
        const auto available = position < bytes.size() ? bytes.size() - position : 0;
        const auto count = std::min(movable(numBytes), available);
        if (count > 0)
            std::memcpy(buffer, bytes.data() + position, count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<Steinberg::int32>(count);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write(void* buffer, Steinberg::int32 numBytes,
                                        Steinberg::int32* numBytesWritten) override
    {
        if (numBytesWritten != nullptr)
            *numBytesWritten = 0;
        if (numBytes < 0)
            return Steinberg::kInvalidArgument;
        if (const auto refused = atLimit())
            return *refused;
        const auto count = movable(numBytes);
        if (position + count > bytes.size())
            bytes.resize(position + count);
        if (count > 0)
            std::memcpy(bytes.data() + position, buffer, count);
        position += count;
        if (numBytesWritten != nullptr)
            *numBytesWritten = static_cast<Steinberg::int32>(count);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek(Steinberg::int64 offset, Steinberg::int32 mode,
                                       Steinberg::int64* result) override
    {
        const auto base = mode == kIBSeekSet   ? 0
                          : mode == kIBSeekCur ? static_cast<Steinberg::int64>(position)
                                               : static_cast<Steinberg::int64>(bytes.size());
        if (base + offset < 0)
            return Steinberg::kInvalidArgument;
        position = static_cast<std::size_t>(base + offset);
        if (result != nullptr)
            *result = static_cast<Steinberg::int64>(position);
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API tell(Steinberg::int64* result) override
    {
        if (result == nullptr)
            return Steinberg::kInvalidArgument;
        *result = static_cast<Steinberg::int64>(position);
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API getStreamSize(Steinberg::int64& size) override
    {
        size = static_cast<Steinberg::int64>(bytes.size() + shape.oversize);
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API setStreamSize(Steinberg::int64 size) override
    {
        if (size < 0)
            return Steinberg::kInvalidArgument;
        bytes.resize(static_cast<std::size_t>(size));
        return Steinberg::kResultTrue;
    }

private:
    static bool sameId(const Steinberg::TUID a, const Steinberg::TUID b)
    {
        return std::memcmp(a, b, sizeof(Steinberg::TUID)) == 0;
    }

    // What a read or write returns, moving nothing, once the limit is reached.
    std::optional<Steinberg::tresult> atLimit() const
    {
        if (position < shape.limit)
            return std::nullopt;
        return shape.ends ? Steinberg::kResultOk : Steinberg::kResultFalse;
    }

    // How many of numBytes one call moves: at most a piece, and not past the limit.
    std::size_t movable(Steinberg::int32 numBytes) const
    {
        auto count = static_cast<std::size_t>(numBytes);
        if (shape.piece > 0)
            count = std::min(count, shape.piece);
        return std::min(count, shape.limit - position);
    }

    Shape shape;
    Bytes bytes;
    std::size_t position = 0;
};
#pragma GCC diagnostic pop
} // namespace hostStream
