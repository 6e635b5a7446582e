// Counts calls to the global allocation functions of this test executable to show
// that the audio path allocates nothing.

#include "Brackwind.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace
{
std::atomic<long> allocations{ 0 };
} // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[](std::size_t size)
{
    return operator new(size);
}

// Once these are inlined, GCC (at -O1) pairs the framework's new with their free() and
// warns of a mismatch that is none: the new above is this file's too.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

#pragma GCC diagnostic pop

namespace
{

TEST(RealTime, UpdateAndProcessDoNotAllocate)
{
    zil::StereoMoorer engine({ false, 0.5f, 0.01f, 0.1f, 0.1f });
    engine.prepare(48000);
    const auto input = brackwind::test::makeNoise(4096, 31);
    const zil::StereoMoorer::Parameters records[] = { { false, 0.3f, 1.0f, 0.5f, 0.7f },
                                                      { true, 0.3f, 1.0f, 0.5f, 1.0f },
                                                      { true, 0.6f, 2.5f, 0.9f, 1.0f },
                                                      { false, 1.0f, 0.2f, 0.0f, 0.2f } };

    std::vector<float> left(input.size());
    std::vector<float> right(input.size());

    // A freeze and its capture, a seam blend, glides, a release: every path once.
    const long before = allocations.load();
    float sum = 0.0f;
    for (const auto& record : records)
    {
        engine.updateParameters(record);
        for (const auto& frame : input)
            sum += engine.processStereo(frame)[0];
    }
    // The block path too, in blocks longer than its chunks.
    for (const auto& record : records)
    {
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            left[i] = input[i][0];
            right[i] = input[i][1];
        }
        engine.updateParameters(record);
        engine.process(left.data(), right.data(), static_cast<int>(left.size()));
        sum += left[0] + right.back();
    }
    EXPECT_EQ(allocations.load() - before, 0);
    EXPECT_TRUE(std::isfinite(sum));

    // The counter does see allocations: preparing allocates.
    engine.prepare(44100);
    EXPECT_GT(allocations.load() - before, 0);
}

} // namespace
