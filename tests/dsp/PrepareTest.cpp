/*
 * Tests how the engine sizes and resets itself. It checks what construction sets up (the same as
 * prepare at 44100 Hz), and what prepare sets for each host rate after the engine has already run.
 * It checks that re-preparing gives output identical to a freshly built engine. It also checks
 * that extreme or invalid rates keep every ring at three slots or more with its targets inside it.
 * The run helper drives an engine frame by frame, applying the next record of a list every 512
 * frames, and expectIdentical compares two such runs bit for bit.
 */
#include "Brackwind.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

using brackwind::test::bitsOf;
using brackwind::test::Frame;
using Parameters = zil::StereoMoorer::Parameters;

// Fields in order: freeze, dryWet, combTime in seconds, variation, feedback. A 10 ms comb time
// keeps every raw comb delay below the 2000-sample minimum.
constexpr Parameters initialRecord{ false, 0.5f, 0.01f, 0.1f, 0.1f };

TEST(EnginePreparation, ConstructionAppliesTheInitialRecordAt44100)
{
    const zil::StereoMoorer engine(initialRecord);
    brackwind::test::forEachComb(engine,
                                 [](const zil::Filter::Comb& comb)
                                 {
                                     const auto& ring = comb.ringBuffer;
                                     EXPECT_EQ(comb.gain, 0.1f);
                                     EXPECT_EQ(ring.getSampleRate(), 44100);
                                     // 176400 slots are 4 × 44100, a four-second ring; the write
                                     // index 88200 is 2 × 44100, its middle.
                                     EXPECT_EQ(ring.getLength(), 176400u);
                                     EXPECT_EQ(ring.getTargetDelay(),
                                               2000); // raw delays of 441 to 967 samples lie below the limit
                                     // Placed on the target, not gliding there from two seconds.
                                     EXPECT_FALSE(ring.isTravelling());
                                     EXPECT_EQ(ring.getWriteIndex(), 88200);
                                     EXPECT_EQ(ring.measuredDelay(), 2000.0f);
                                 });
    // The first two entries stay zero; from the third on they start at variation 0.1 and grow by a
    // factor of 1.1 each: 0.1, 0.11, 0.121, 0.1331.
    const std::array<float, 6> crossMix{ 0.0f, 0.0f, 0.1f, 0.11f, 0.121f, 0.1331f };
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(engine.getCrossMix()[i], crossMix[i]);
    for (const auto* allpass : { &engine.getAllpassLeft(), &engine.getAllpassRight() })
    {
        // This is allpassGain(0.006). The ring's 264 slots are 0.006 × 44100 = 264.6 rounded down.
        EXPECT_FLOAT_EQ(allpass->gain, 0.9549926f);
        EXPECT_EQ(allpass->delayTime, 0.006f);
        EXPECT_EQ(allpass->ringBuffer.getLength(), 264u);
        EXPECT_FALSE(allpass->ringBuffer.isTravelling());
    }
    // Construction leaves all 12 comb outputs and both all-pass outputs at zero, and holds the
    // record as both current and previous parameters.
    EXPECT_EQ(engine.getCombOutputs(), (std::array<float, 12>{}));
    EXPECT_EQ(engine.getAllpassOutputs(), (std::array<float, 2>{}));
    EXPECT_EQ(engine.getParameters().combTime, 0.01f);
    EXPECT_EQ(engine.getPreviousParameters().feedback, 0.1f);
}

struct RateCase
{
    int rate;
    std::size_t combLength;
    int combWriteIndex;
    std::size_t allpassLength;
    int allpassWriteIndex;
};

class PrepareForRate : public testing::TestWithParam<RateCase>
{
};

// Running 1000 frames first gives prepare state to clear. The checks show it re-places each read
// position, re-zeroes the slots and reapplies the held record: comb gain 0.6 from feedback, dryWet
// 0.8.
TEST_P(PrepareForRate, SizesEveryFilterAndReappliesTheRecord)
{
    const auto& c = GetParam();
    const Parameters record{ false, 0.8f, 1.0f, 0.1f, 0.6f };
    zil::StereoMoorer engine(record);
    for (int n = 0; n < 1000; ++n)
        engine.processStereo({ 0.5f, -0.5f });
    engine.prepare(c.rate);

    brackwind::test::forEachComb(
        engine,
        [&](const zil::Filter::Comb& comb)
        {
            const auto& ring = comb.ringBuffer;
            EXPECT_EQ(ring.getSampleRate(), c.rate);
            EXPECT_EQ(ring.getLength(), c.combLength);
            EXPECT_EQ(ring.getWrapSize(), static_cast<int>(c.combLength) - 1);
            EXPECT_EQ(ring.getWriteIndex(), c.combWriteIndex);
            // The read position sits exactly target samples behind the write index, and the
            // measured delay equals the target, so after prepare the delay is placed rather than
            // glided to.
            EXPECT_EQ(ring.getReadPosition(), static_cast<float>(c.combWriteIndex - ring.getTargetDelay()));
            EXPECT_EQ(ring.measuredDelay(), static_cast<float>(ring.getTargetDelay()));
            EXPECT_FALSE(ring.isTravelling());
            EXPECT_TRUE(ring.isSnapArmed());
            EXPECT_EQ(comb.gain, 0.6f);
            const float seconds = static_cast<float>(ring.getTargetDelay()) / static_cast<float>(c.rate);
            // The integer target, turned back into seconds, lies within one sample period of the
            // comb's delayTime, plus float slack.
            EXPECT_NEAR(seconds, comb.delayTime, 1.0f / static_cast<float>(c.rate) + 1e-6f);
            for (int slot : { 0, 1, ring.getWrapSize() / 2, ring.getWrapSize() })
                EXPECT_EQ(ring.getSlot(slot), 0.0f);
        });
    // The right channel's first comb takes combTime 1.0 s unchanged as its delay time.
    EXPECT_NEAR(engine.getCombsRight()[0].delayTime, 1.0f, 1e-7f);
    for (const auto* allpass : { &engine.getAllpassLeft(), &engine.getAllpassRight() })
    {
        EXPECT_EQ(allpass->ringBuffer.getLength(), c.allpassLength);
        EXPECT_EQ(allpass->ringBuffer.getWriteIndex(), c.allpassWriteIndex);
        EXPECT_FLOAT_EQ(allpass->gain, 0.9549926f);
    }
    EXPECT_EQ(engine.getParameters().dryWet, 0.8f);
}

// Comb rings hold 4 s and start writing at 2 s. All-pass rings hold 0.006 s rounded down and write
// from their length, for example 88200 × 0.006 = 529.2 gives 529.
INSTANTIATE_TEST_SUITE_P(Table, PrepareForRate,
                         testing::Values(RateCase{ 44100, 176400, 88200, 264, 264 },
                                         RateCase{ 48000, 192000, 96000, 288, 288 },
                                         RateCase{ 88200, 352800, 176400, 529, 529 },
                                         RateCase{ 96000, 384000, 192000, 576, 576 },
                                         RateCase{ 192000, 768000, 384000, 1152, 1152 }),
                         brackwind::test::RateName{});

// The all-passes delay by one sample at every rate: an impulse comes back after
// exactly one frame, scaled by 1 - g^2.
TEST(EnginePreparation, AllpassesDelayByOneSampleAtEveryRate)
{
    for (int rate : { 22050, 44100, 48000, 88200, 96000, 192000 })
    {
        zil::StereoMoorer engine(initialRecord);
        engine.prepare(rate);
        const float g = engine.getAllpassLeft().gain;
        engine.processStereo({ 1.0f, -1.0f });
        EXPECT_EQ(engine.getAllpassOutputs()[0], -g);
        EXPECT_EQ(engine.getAllpassOutputs()[1], g);
        engine.processStereo({ 0.0f, 0.0f });
        // At 44100 Hz, where g ≈ 0.955, the left output here is about -0.955 × 0.088 ≈ -0.084.
        EXPECT_NEAR(engine.getAllpassOutputs()[0], -g * (1.0f - g * g), 1e-7f) << "rate " << rate;
        EXPECT_NEAR(engine.getAllpassOutputs()[1], g * (1.0f - g * g), 1e-7f) << "rate " << rate;
    }
}

// Updates fall at frames 0, 512, 1024 and so on, taking records in turn and wrapping round the
// list; every output frame is returned.
std::vector<Frame> run(zil::StereoMoorer& engine, const std::vector<Frame>& input,
                       const std::vector<Parameters>& records)
{
    std::vector<Frame> out;
    std::size_t block = 0;
    for (std::size_t n = 0; n < input.size(); ++n)
    {
        if (n % 512 == 0)
            engine.updateParameters(records[block++ % records.size()]);
        out.push_back(engine.processStereo(input[n]));
    }
    return out;
}

// The first differing frame stops the comparison and names its index.
void expectIdentical(const std::vector<Frame>& a, const std::vector<Frame>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t n = 0; n < a.size(); ++n)
    {
        ASSERT_EQ(bitsOf(a[n][0]), bitsOf(b[n][0])) << "frame " << n;
        ASSERT_EQ(bitsOf(a[n][1]), bitsOf(b[n][1])) << "frame " << n;
    }
}

struct ReprepareCase
{
    const char* name;
    std::vector<int> earlierRates; // prepared (and run) before the final prepare
    int rate;
};

class Reprepare : public testing::TestWithParam<ReprepareCase>
{
};

TEST_P(Reprepare, ReturnsToTheStateOfAFreshPreparation)
{
    const auto& c = GetParam();
    const auto input = brackwind::test::makeNoise(30'000, 17);
    const std::vector<Parameters> records{ { false, 0.7f, 0.2f, 0.5f, 0.8f },
                                           { true, 0.7f, 0.2f, 0.5f, 1.0f },
                                           { false, 0.4f, 0.3f, 0.6f, 0.7f } };
    // 30000 frames give updates at block indices 0 to 58, and 58 % 3 = 1, so last is the freezing
    // record. That is also the record the used engine holds after its own runs.
    const Parameters last = records[(input.size() / 512) % records.size()];

    zil::StereoMoorer used(initialRecord);
    for (int rate : c.earlierRates)
    {
        used.prepare(rate);
        run(used, input, records);
    }
    used.updateParameters(last);
    // The record is set before prepare so that prepare reapplies the same record the fresh engine
    // was built with.
    used.prepare(c.rate);

    zil::StereoMoorer fresh(last);
    // Only the 44100 case with no earlier rates leaves the fresh engine unprepared. That case
    // compares plain construction with a later prepare(44100).
    if (c.rate != 44100 || !c.earlierRates.empty())
        fresh.prepare(c.rate);

    expectIdentical(run(used, input, records), run(fresh, input, records));
}

// SameRateTwice shows that prepare at an unchanged rate still resets. AfterAnotherRate shows that
// nothing from the 96000 and 22050 runs carries over.
INSTANTIATE_TEST_SUITE_P(Table, Reprepare,
                         testing::Values(ReprepareCase{ "SameRateTwice", { 48000 }, 48000 },
                                         ReprepareCase{ "AfterAnotherRate", { 96000, 22050 }, 48000 },
                                         ReprepareCase{ "ConstructionEqualsPrepare44100", {}, 44100 }),
                         brackwind::test::CaseName{});

// Host rates below about 501 Hz leave a comb ring shorter than the minimum delay of
// 2000 samples and an all-pass ring with almost no slots. The engine keeps every
// ring at three slots or more and every target inside its ring.
class ExtremeRate : public testing::TestWithParam<int>
{
};

TEST_P(ExtremeRate, StaysInsideItsBuffersAndFinite)
{
    const int rate = GetParam();
    zil::StereoMoorer engine(initialRecord);
    engine.prepare(rate);

    // A wrap size of 2 or more means three slots or more. The target lies between 1 and wrap - 1,
    // and it falls below 2000 only when the ring is too short to hold it.
    const auto checkLimits = [&]
    {
        brackwind::test::forEachComb(engine,
                                     [&](const zil::Filter::Comb& comb)
                                     {
                                         const auto& ring = comb.ringBuffer;
                                         EXPECT_GE(ring.getWrapSize(), 2);
                                         EXPECT_GE(ring.getTargetDelay(), 1);
                                         EXPECT_LE(ring.getTargetDelay(), ring.getWrapSize() - 1);
                                         EXPECT_GE(ring.getTargetDelay(), std::min(2000, ring.getWrapSize() - 1));
                                     });
        for (const auto* allpass : { &engine.getAllpassLeft(), &engine.getAllpassRight() })
            EXPECT_GE(allpass->ringBuffer.getWrapSize(), 2);
    };
    checkLimits();

    const std::vector<Parameters> records{ { false, 0.5f, 3.9f, 1.0f, 0.9f }, { true, 0.5f, 0.01f, 0.0f, 1.0f },
                                           { true, 0.5f, 3.9f, 0.0f, 1.0f },  { false, 1.0f, 0.01f, 0.5f, 0.5f },
                                           { true, 0.2f, 1.0f, 0.3f, 1.0f },  { false, 0.5f, 2.0f, 0.7f, 0.95f } };
    brackwind::test::Noise noise(5);
    // The run is eight seconds of audio clamped to [2000, 600000] frames. Rate 100 gives 800,
    // raised to 2000; 384000 gives 3072000, capped at 600000; zero and negative rates get 2000.
    const int frames = std::max(2000, std::min(rate * 8, 600'000));
    for (int n = 0; n < frames; ++n)
    {
        // The record changes about 40 times in a run, and the limits are checked again after each
        // change.
        if (n % std::max(1, frames / 40) == 0)
        {
            engine.updateParameters(records[static_cast<std::size_t>(n) % records.size()]);
            checkLimits();
        }
        const auto out = engine.processStereo(noise.nextFrame());
        ASSERT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1])) << "frame " << n;
        ASSERT_LE(std::abs(out[0]), 20.0f) << "frame " << n;
    }
}

// The negative rate is named "Negative" because GoogleTest parameter names may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rates, ExtremeRate, testing::Values(-44100, 0, 1, 2, 100, 333, 500, 501, 384000),
                         [](const testing::TestParamInfo<int>& rate)
                         { return rate.param < 0 ? std::string("Negative") : std::to_string(rate.param); });

TEST(EnginePreparation, LowRatesUseTheWholeRingAsTheOnlyDelay)
{
    struct Case
    {
        int rate;
        int combWrap;
        int target;
        int allpassWrap;
    };
    // Each row holds the rate, the comb wrap size, every comb's target and the all-pass wrap size.
    // Combs get 4 × rate slots: at 500 the wrap of 1999 cannot hold the 2000 minimum, so the
    // target is wrap - 1 = 1998, while at 501 the wrap of 2003 admits 2000. All-passes get 0.006 ×
    // rate slots, 6 at rate 1000 (wrap 5); lower rates are held at three slots, wrap 2.
    for (const Case& c : { Case{ 1, 3, 2, 2 }, Case{ 100, 399, 398, 2 }, Case{ 500, 1999, 1998, 2 },
                           Case{ 501, 2003, 2000, 2 }, Case{ 1000, 3999, 2000, 5 } })
    {
        zil::StereoMoorer engine({ false, 0.5f, 0.01f, 0.0f, 0.5f });
        engine.prepare(c.rate);
        for (int target : brackwind::test::combTargets(engine))
            EXPECT_EQ(target, c.target) << "rate " << c.rate;
        EXPECT_EQ(engine.getCombsLeft()[0].ringBuffer.getWrapSize(), c.combWrap) << "rate " << c.rate;
        EXPECT_EQ(engine.getAllpassLeft().ringBuffer.getWrapSize(), c.allpassWrap) << "rate " << c.rate;
    }
}

} // namespace
