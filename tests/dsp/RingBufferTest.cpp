#include "RingBuffer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

using zil::RingBuffer;
using State = zil::RingBuffer::State;
using brackwind::test::bitsOf;

// One sample period as the owning filter runs it: read, then write.
float step(RingBuffer& ring, float x)
{
    const float out = ring.readSample();
    ring.writeSample(x);
    return out;
}

// A ring of lengthSeconds at 1000 Hz whose whole memory holds value, with the
// reader half the ring behind the writer and no glide in progress.
RingBuffer filledRing(float lengthSeconds, float value)
{
    RingBuffer ring(lengthSeconds, lengthSeconds / 2.0f);
    ring.prepare(1000, lengthSeconds, lengthSeconds / 2.0f);
    for (int i = 0; i <= ring.getWrapSize(); ++i)
        step(ring, value);
    return ring;
}

struct SizeCase
{
    float lengthSeconds;
    float delaySeconds;
    int rate;
    std::size_t length;
    int writeIndex;
};

class RingBufferSize : public testing::TestWithParam<SizeCase>
{
};

TEST_P(RingBufferSize, LengthWrapAndWriterFollowTheRate)
{
    const auto& c = GetParam();
    RingBuffer ring(c.lengthSeconds, c.delaySeconds);
    if (c.rate != RingBuffer::defaultSampleRate)
        ring.prepare(c.rate, c.lengthSeconds, c.delaySeconds);

    EXPECT_EQ(ring.getSampleRate(), c.rate);
    EXPECT_EQ(ring.getLength(), c.length);
    EXPECT_EQ(ring.getWrapSize(), static_cast<int>(c.length) - 1);
    EXPECT_EQ(ring.getWriteIndex(), c.writeIndex);
    EXPECT_EQ(ring.getReadPosition(), 0.0f);
    EXPECT_EQ(ring.getReadSpeed(), 1.0f);
    EXPECT_EQ(ring.getState(), State::Running);
    EXPECT_FALSE(ring.isTravelling());
    EXPECT_FALSE(ring.isSnapArmed());
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RingBufferSize,
    testing::Values(SizeCase{ 4.0f, 2.0f, 44100, 176400, 88200 }, SizeCase{ 0.006f, 0.006f, 44100, 264, 264 },
                    SizeCase{ 4.0f, 2.0f, 48000, 192000, 96000 }, SizeCase{ 0.006f, 0.006f, 88200, 529, 529 },
                    SizeCase{ 4.0f, 2.0f, 192000, 768000, 384000 }, SizeCase{ 0.006f, 0.006f, 192000, 1152, 1152 }));

TEST(RingBuffer, EqualLengthAndDelayDelaysByOneSample)
{
    RingBuffer ring(0.006f, 0.006f);
    const std::vector<float> input{ 0.5f, -0.25f, 1.0f, 0.0f, 0.75f };
    std::vector<float> output;
    for (int lap = 0; lap < 200; ++lap) // past the end of the 263-slot ring
        for (float x : input)
            output.push_back(step(ring, x));

    EXPECT_EQ(output[0], 0.0f);
    for (std::size_t n = 1; n < output.size(); ++n)
        ASSERT_EQ(output[n], input[(n - 1) % input.size()]) << "sample " << n;
    EXPECT_EQ(ring.getReadSpeed(), 1.0f);
}

struct GlideCase
{
    const char* name;
    int target;
    float extremeSpeed; // the speed the reader heads for while gliding
};

class RingBufferGlide : public testing::TestWithParam<GlideCase>
{
};

TEST_P(RingBufferGlide, EntersTheArrivalWindowAndStaysThere)
{
    const auto& c = GetParam();
    RingBuffer ring(4.0f, 2.0f); // writer 88200 ahead of the reader
    ring.setTargetDelay(c.target);
    ASSERT_TRUE(ring.isTravelling());

    float lowest = 1.0f;
    float highest = 1.0f;
    int samples = 0;
    while (ring.isTravelling() && samples < 500'000)
    {
        step(ring, 0.0f);
        lowest = std::min(lowest, ring.getReadSpeed());
        highest = std::max(highest, ring.getReadSpeed());
        ++samples;
    }
    ASSERT_FALSE(ring.isTravelling());

    // Accelerated (or slowed) toward the extreme speed, never past [0.5, 2].
    EXPECT_NEAR(c.extremeSpeed > 1.0f ? highest : lowest, c.extremeSpeed, 0.01f);
    EXPECT_GE(lowest, 0.5f);
    EXPECT_LE(highest, 2.0f);

    // Arrival snaps the speed to exactly 1; the delay stays where it entered the
    // window, on the side it came from, instead of settling on the target.
    const float arrived = ring.measuredDelay();
    EXPECT_EQ(ring.getReadSpeed(), 1.0f);
    EXPECT_GT(arrived, static_cast<float>(c.target - 200));
    EXPECT_LT(arrived, static_cast<float>(c.target + 200));
    EXPECT_GT(std::abs(arrived - static_cast<float>(c.target)), 190.0f);
    EXPECT_EQ(arrived > static_cast<float>(c.target), c.extremeSpeed > 1.0f);

    for (int i = 0; i < 200'000; ++i) // across several wraps of the ring
        step(ring, 0.0f);
    EXPECT_EQ(ring.getReadSpeed(), 1.0f);
    EXPECT_NEAR(ring.measuredDelay(), arrived, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Directions, RingBufferGlide,
                         testing::Values(GlideCase{ "Shorter", 44232, 2.0f }, GlideCase{ "Longer", 132300, 0.5f }),
                         brackwind::test::CaseName{});

TEST(RingBuffer, ReaderThatStartsInsideTheWindowNeverSnapsButEases)
{
    RingBuffer ring(4.0f, 2.0f);
    ring.setTargetDelay(88300); // 100 samples from the starting delay of 88200

    step(ring, 0.0f);
    EXPECT_FALSE(ring.isTravelling());
    EXPECT_FALSE(ring.isSnapArmed());
    const float afterFirst = ring.getReadSpeed();
    EXPECT_LT(afterFirst, 1.0f); // one smoothing step toward 0.5
    EXPECT_GT(afterFirst, 0.999f);

    float previous = afterFirst;
    for (int i = 0; i < 20'000; ++i)
    {
        step(ring, 0.0f);
        ASSERT_GE(ring.getReadSpeed(), previous); // eases back up, no snap
        previous = ring.getReadSpeed();
    }
    EXPECT_FALSE(ring.isSnapArmed());
    EXPECT_NEAR(ring.getReadSpeed(), 1.0f, 1e-4f);
}

TEST(RingBuffer, CaptureHoldsTheWriterAndCollectsOneHundredSamples)
{
    RingBuffer ring = filledRing(1.0f, 0.5f);
    const int writer = ring.getWriteIndex();
    const float delayBefore = ring.measuredDelay();

    ring.setFreeze(true);
    EXPECT_EQ(ring.getState(), State::Capturing);
    EXPECT_EQ(ring.getFreezeDelay(), delayBefore);

    for (int i = 0; i < RingBuffer::crossfadeLength; ++i)
    {
        step(ring, 0.25f);
        ASSERT_EQ(ring.getWriteIndex(), writer);
        ASSERT_EQ(ring.getCrossfadeCount(), i + 1);
        ASSERT_EQ(ring.getState(), State::Capturing);
    }
    // The reader kept moving toward the standing writer.
    EXPECT_NEAR(ring.measuredDelay(), delayBefore - 100.0f, 0.5f);

    ring.setFreeze(true); // a second request changes nothing
    EXPECT_EQ(ring.getFreezeDelay(), delayBefore);

    step(ring, 0.9f); // the 101st sample is dropped and only triggers the blend
    EXPECT_EQ(ring.getState(), State::Frozen);
    EXPECT_EQ(ring.getCrossfadeCount(), 0);
    EXPECT_EQ(ring.getWriteIndex(), writer);
    for (int i = 0; i <= ring.getWrapSize(); ++i)
        ASSERT_NE(ring.getSlot(i), 0.9f);
}

TEST(RingBuffer, SeamBlendFadesTheCapturedSamplesIntoTheOldest)
{
    RingBuffer ring(1.0f, 0.5f);
    ring.prepare(1000, 1.0f, 0.5f);
    for (int i = 0; i < 2000; ++i)
        step(ring, 1.0f); // old material: all ones
    const int writer = ring.getWriteIndex();
    const int wrap = ring.getWrapSize();

    ring.setFreeze(true);
    for (int i = 0; i <= RingBuffer::crossfadeLength; ++i)
        step(ring, -static_cast<float>(i) / 100.0f); // captured: 0, -0.01, ..., -0.99
    ASSERT_EQ(ring.getState(), State::Frozen);

    const auto slotAfterWriter = [&](int i) { return ring.getSlot((writer + 1 + i) % wrap); };
    EXPECT_EQ(slotAfterWriter(0), ring.getCrossfadeSlot(0)); // the first captured sample outright
    EXPECT_EQ(slotAfterWriter(99), 1.0f);                    // the 100th slot keeps its old content
    EXPECT_EQ(slotAfterWriter(100), 1.0f);
    EXPECT_EQ(ring.getSlot(writer), 1.0f);
    for (int i = 0; i < 100; ++i)
    {
        const float weight = static_cast<float>(i) / 99.0f;
        const float captured = ring.getCrossfadeSlot(i);
        const auto expected = static_cast<float>(static_cast<double>(weight * 1.0f) +
                                                 (1.0 - static_cast<double>(weight)) * static_cast<double>(captured));
        ASSERT_EQ(slotAfterWriter(i), expected) << "slot " << i;
        ASSERT_NEAR(slotAfterWriter(i), weight + (1.0f - weight) * (-static_cast<float>(i) / 100.0f), 1e-6f);
    }
}

// The captured share (1 - weight) * captured is formed wholly in double precision,
// 1 - weight included. For weights below 0.5 the difference 1 - weight is not
// exact in single precision, and rounding it first changes some blended slots.
TEST(RingBuffer, SeamBlendFormsTheCapturedShareInDoublePrecision)
{
    RingBuffer ring(1.0f, 0.5f);
    ring.prepare(1000, 1.0f, 0.5f);
    brackwind::test::Noise noise(41);
    for (int i = 0; i < 2000; ++i)
        step(ring, noise.next(0.9f));
    const int writer = ring.getWriteIndex();
    const int wrap = ring.getWrapSize();
    std::vector<float> old(RingBuffer::crossfadeLength);
    for (int i = 0; i < RingBuffer::crossfadeLength; ++i)
        old[static_cast<std::size_t>(i)] = ring.getSlot((writer + 1 + i) % wrap);

    ring.setFreeze(true);
    for (int i = 0; i <= RingBuffer::crossfadeLength; ++i)
        step(ring, noise.next(0.9f));
    ASSERT_EQ(ring.getState(), State::Frozen);

    int roundedFormDiffers = 0;
    for (int i = 0; i < RingBuffer::crossfadeLength; ++i)
    {
        const float weight = static_cast<float>(i) / 99.0f;
        const double captured = static_cast<double>(ring.getCrossfadeSlot(i));
        const double kept = static_cast<double>(weight * old[static_cast<std::size_t>(i)]);
        const auto exact = static_cast<float>(kept + (1.0 - static_cast<double>(weight)) * captured);
        const auto rounded = static_cast<float>(kept + static_cast<double>(1.0f - weight) * captured);
        ASSERT_EQ(bitsOf(ring.getSlot((writer + 1 + i) % wrap)), bitsOf(exact)) << "slot " << i;
        roundedFormDiffers += exact != rounded ? 1 : 0;
    }
    // The case can tell the two forms apart.
    EXPECT_GT(roundedFormDiffers, 0);
}

TEST(RingBuffer, AbandonedCaptureResumesRecordingAndKeepsTheCount)
{
    RingBuffer ring = filledRing(1.0f, 0.0f);
    ring.setFreeze(true);
    for (int i = 0; i < 40; ++i)
        step(ring, 1.0f);
    const int writer = ring.getWriteIndex();

    ring.setFreeze(false);
    EXPECT_EQ(ring.getState(), State::Running);
    EXPECT_EQ(ring.getCrossfadeCount(), 40);
    step(ring, 0.75f);
    EXPECT_EQ(ring.getWriteIndex(), (writer + 1) % ring.getWrapSize());
    EXPECT_EQ(ring.getSlot(ring.getWriteIndex()), 0.75f);
}

// A frozen reader at speed exactly 1 over whole-sample positions: the freeze
// delay is whole and the target equals it.
RingBuffer frozenAtUnitSpeed(const std::vector<float>& history)
{
    RingBuffer ring(1.0f, 0.5f);
    ring.prepare(1000, 1.0f, 0.5f);
    for (float x : history)
        step(ring, x);
    ring.setTargetDelay(static_cast<int>(ring.measuredDelay()));
    ring.setFreeze(true);
    for (int i = 0; i <= RingBuffer::crossfadeLength; ++i)
        step(ring, history[static_cast<std::size_t>(i)]);
    return ring;
}

TEST(RingBuffer, FrozenLoopOverAConstantStaysConstantAcrossTheSeam)
{
    for (float value : { 1.0f, 0.8f, -0.3f })
    {
        RingBuffer ring = frozenAtUnitSpeed(std::vector<float>(3000, value));
        ASSERT_EQ(ring.getState(), RingBuffer::State::Frozen);
        const int wrap = ring.getWrapSize();
        bool passedTheEnd = false;
        for (int n = 0; n < 4 * wrap; ++n)
        {
            ASSERT_FLOAT_EQ(ring.readSample(), value) << "value " << value << ", read " << n;
            passedTheEnd = passedTheEnd || ring.getReadPosition() == static_cast<float>(wrap);
        }
        EXPECT_TRUE(passedTheEnd); // the reader stood exactly on the wrap point
        EXPECT_EQ(ring.getReadSpeed(), 1.0f);
    }
}

TEST(RingBuffer, FrozenLoopAtFractionalSpeedHasNoClickAtTheSeam)
{
    RingBuffer ring = filledRing(1.0f, 0.6f);
    ring.setFreeze(true);
    for (int i = 0; i <= RingBuffer::crossfadeLength; ++i)
        step(ring, 0.6f);
    ring.setTargetDelay(static_cast<int>(ring.getFreezeDelay() / 0.77f)); // speed eases toward 0.77

    float previous = ring.readSample();
    for (int n = 0; n < 150'000; ++n) // over a hundred laps
    {
        const float out = ring.readSample();
        ASSERT_NEAR(out, previous, 1e-4f) << "read " << n << " at position " << ring.getReadPosition();
        previous = out;
    }
    EXPECT_NEAR(previous, 0.6f / std::sqrt(0.77f), 1e-3f);
}

TEST(RingBuffer, FrozenLoopSpansTheWholeRing)
{
    std::vector<float> history(3000);
    for (std::size_t i = 0; i < history.size(); ++i)
        history[i] = std::sin(static_cast<float>(i) * 0.05f) * 0.5f;
    RingBuffer ring = frozenAtUnitSpeed(history);
    const auto wrap = static_cast<std::size_t>(ring.getWrapSize());

    std::vector<float> out(3 * wrap);
    for (auto& x : out)
        x = ring.readSample();
    for (std::size_t n = 0; n + wrap < out.size(); ++n)
        ASSERT_EQ(out[n], out[n + wrap]) << "read " << n;
    // Not a loop as long as the delay at freezing (500), which only chose the
    // starting point.
    EXPECT_NE(std::vector<float>(out.begin(), out.begin() + 500),
              std::vector<float>(out.begin() + 500, out.begin() + 1000));
}

struct FrozenSpeedCase
{
    const char* name;
    int target; // the freeze delay of the ring below is 2000
    float speed;
    float gain;
};

class RingBufferFrozenSpeed : public testing::TestWithParam<FrozenSpeedCase>
{
};

TEST_P(RingBufferFrozenSpeed, SpeedFollowsTheDelayRatioWithLoudnessCorrection)
{
    const auto& c = GetParam();
    RingBuffer ring = filledRing(4.0f, 1.0f);
    ASSERT_EQ(ring.measuredDelay(), 2000.0f);
    ring.setFreeze(true);
    for (int i = 0; i <= RingBuffer::crossfadeLength; ++i)
        step(ring, 1.0f);
    ASSERT_EQ(ring.getFreezeDelay(), 2000.0f);
    ring.setTargetDelay(c.target);

    float out = 0.0f;
    for (int n = 0; n < 200'000; ++n)
        out = step(ring, 0.0f);
    // Rounding parks the 0.9999 smoother within about 5e-4 (relative) of its goal.
    EXPECT_NEAR(ring.getReadSpeed(), c.speed, c.speed * 1e-3f);
    EXPECT_NEAR(out, c.gain, c.gain * 1e-3f);
    EXPECT_EQ(ring.getOutput(), out);
}

INSTANTIATE_TEST_SUITE_P(Targets, RingBufferFrozenSpeed,
                         testing::Values(FrozenSpeedCase{ "Unchanged", 2000, 1.0f, 1.0f },
                                         FrozenSpeedCase{ "HalfTargetPlaysFasterAndQuieter", 1000, 2.0f, 0.70710678f },
                                         FrozenSpeedCase{ "DoubleTargetPlaysSlowerAndLouder", 4000, 0.5f, 1.41421356f },
                                         FrozenSpeedCase{ "VerySlowIsLimitedToThree", 200'000, 0.01f, 3.0f },
                                         FrozenSpeedCase{ "VeryFastIsLimitedToOneFifth", 50, 40.0f, 0.2f }),
                         brackwind::test::CaseName{});

TEST(RingBuffer, EndingAFreezeKeepsThePositionAndStartsNoGlide)
{
    RingBuffer ring = filledRing(4.0f, 1.0f); // delay 2000
    ring.setTargetDelay(1000);
    while (ring.isTravelling())
        step(ring, 1.0f);
    ring.setFreeze(true);
    for (int i = 0; i < 150'000; ++i) // the loop eases toward freeze delay / 1000
        step(ring, 0.0f);
    const float frozenSpeed = ring.getReadSpeed();
    ASSERT_NEAR(frozenSpeed, ring.getFreezeDelay() / 1000.0f, 1e-3f);
    ASSERT_GT(frozenSpeed, 1.1f);
    const float position = ring.getReadPosition();

    ring.setFreeze(false);
    EXPECT_EQ(ring.getState(), State::Running);
    EXPECT_EQ(ring.getReadPosition(), position);
    const float delayAtEnd = ring.measuredDelay();

    for (int i = 0; i < 20'000; ++i)
    {
        step(ring, 0.0f);
        ASSERT_FALSE(ring.isTravelling()) << "sample " << i;
        ASSERT_LE(ring.getReadSpeed(), frozenSpeed);
    }
    EXPECT_NEAR(ring.getReadSpeed(), 1.0f, 1e-4f);
    // The reader only drifted while its speed eased back to 1 (time constant
    // 1000 samples); no glide pulled it anywhere.
    EXPECT_NEAR(ring.measuredDelay(), delayAtEnd, (frozenSpeed - 1.0f) * 1000.0f + 1.0f);
}

// The last slot stands for slot 0 (writes wrap modulo wrapSize): it only ever
// holds a copy of slot 0, so a read at either never hears a stale value.
TEST(RingBuffer, LastSlotMirrorsSlotZero)
{
    RingBuffer ring(0.006f, 0.006f);
    const int wrap = ring.getWrapSize();
    for (int i = 0; i < 3 * wrap; ++i)
    {
        ring.readSample();
        ring.writeSample(static_cast<float>(i + 1));
        ASSERT_EQ(ring.getSlot(wrap), ring.getSlot(0)) << "write " << i;
    }
    EXPECT_NE(ring.getSlot(0), 0.0f);

    // Also after a seam blend across the end of the ring, which writes slot 0
    // directly.
    RingBuffer frozen(1.0f, 0.5f);
    frozen.prepare(1000, 1.0f, 0.5f);
    while (frozen.getWriteIndex() != 950)
        step(frozen, 0.5f);
    frozen.setFreeze(true);
    for (int i = 0; i <= RingBuffer::crossfadeLength; ++i)
        step(frozen, -0.25f);
    ASSERT_EQ(frozen.getState(), State::Frozen);
    EXPECT_NE(frozen.getSlot(0), 0.0f);
    EXPECT_EQ(frozen.getSlot(frozen.getWrapSize()), frozen.getSlot(0));
}

} // namespace
