#pragma once

// Changes the plug-in makes itself (its editor's gestures and values), on their way to
// the host as output events: written on the main thread, read by process or flush. One
// writer and one reader, fixed storage: the reader neither locks nor allocates.
#include <array>
#include <atomic>
#include <cstdint>

namespace brackwindClap
{
struct OutgoingChange
{
    enum class Kind : std::uint8_t
    {
        gestureBegin,
        value,
        gestureEnd
    };
    Kind kind = Kind::value;
    int index = 0;
    double plain = 0.0;
};

class OutgoingChanges
{
public:
    // False when the queue is full: the change is dropped (the host still reads the
    // value with get_value).
    bool push(const OutgoingChange& change) noexcept
    {
        const auto write = writePosition.load(std::memory_order_relaxed);
        if (write - readPosition.load(std::memory_order_acquire) == slots.size())
            return false;
        slots[write % slots.size()] = change;
        writePosition.store(write + 1, std::memory_order_release);
        return true;
    }

    // Calls take(change) for each waiting change, oldest first, while it returns true.
    template <typename Take>
    void drain(Take&& take) noexcept
    {
        auto read = readPosition.load(std::memory_order_relaxed);
        const auto write = writePosition.load(std::memory_order_acquire);
        for (; read != write; ++read)
            if (!take(slots[read % slots.size()]))
                break;
        readPosition.store(read, std::memory_order_release);
    }

private:
    std::array<OutgoingChange, 256> slots{};
    std::atomic<std::uint64_t> writePosition{ 0 }, readPosition{ 0 };
};
} // namespace brackwindClap
