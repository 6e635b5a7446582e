// The engine's start: from construction and from every prepare until the first
// frame, combs take new delays at once (placed on them, silent memory) instead of
// gliding, so that the first input is never replayed pitched up or down.

#include "../support/SignalLevel.h"
#include "Brackwind.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using Parameters = zil::StereoMoorer::Parameters;
using State = zil::RingBuffer::State;

constexpr Parameters initialRecord{ false, 0.5f, 0.01f, 0.1f, 0.1f };

// Every comb sits exactly on its target: reader at writer - target (wrapped), speed
// 1, no glide, snap armed.
void expectPlaced(const zil::StereoMoorer& engine, const std::string& where)
{
    brackwind::test::forEachComb(engine,
                                 [&](const zil::Filter::Comb& comb)
                                 {
                                     const auto& ring = comb.ringBuffer;
                                     int position = ring.getWriteIndex() - ring.getTargetDelay();
                                     if (position < 0)
                                         position += ring.getWrapSize();
                                     EXPECT_EQ(ring.getReadPosition(), static_cast<float>(position)) << where;
                                     EXPECT_EQ(ring.measuredDelay(), static_cast<float>(ring.getTargetDelay()))
                                         << where;
                                     EXPECT_EQ(ring.getReadSpeed(), 1.0f) << where;
                                     EXPECT_FALSE(ring.isTravelling()) << where;
                                     EXPECT_TRUE(ring.isSnapArmed()) << where;
                                 });
}

TEST(EngineStart, ReadersArePlacedOnTheirTargetsUntilTheFirstFrame)
{
    const Parameters records[] = { { false, 0.5f, 1.0f, 0.1f, 0.5f },
                                   { false, 0.5f, 3.9f, 1.0f, 0.5f },
                                   { false, 0.5f, 0.01f, 0.0f, 0.5f },
                                   { false, 0.5f, 2.5f, 0.7f, 0.5f } };
    for (int rate : { 1, 500, 501, 8000, 44100, 96000, 384000 })
    {
        const std::string where = "rate " + std::to_string(rate);
        zil::StereoMoorer engine(initialRecord);
        expectPlaced(engine, where + " after construction");
        engine.prepare(rate);
        EXPECT_TRUE(engine.awaitsFirstFrame());
        expectPlaced(engine, where + " after prepare");

        // Any number of updates before the first frame place the readers again.
        for (const auto& record : records)
        {
            engine.updateParameters(record);
            expectPlaced(engine, where + ", comb time " + std::to_string(record.combTime));
        }
        const auto targets = brackwind::test::combTargets(engine);

        // One frame later a new delay glides, until the next prepare.
        engine.processStereo({ 0.25f, -0.25f });
        EXPECT_FALSE(engine.awaitsFirstFrame());
        engine.updateParameters({ false, 0.5f, 0.2f, 0.3f, 0.5f });
        if (brackwind::test::combTargets(engine) != targets)
        {
            EXPECT_TRUE(brackwind::test::anyCombTravelling(engine)) << where;
        }
        engine.processStereo({ 0.25f, -0.25f });
        engine.prepare(rate);
        EXPECT_TRUE(engine.awaitsFirstFrame());
        expectPlaced(engine, where + " after a second prepare");
    }
}

TEST(EngineStart, AfterTheFirstFrameNewTargetsGlide)
{
    zil::StereoMoorer engine({ false, 0.5f, 1.0f, 0.1f, 0.5f });
    engine.prepare(44100);
    engine.processStereo({ 0.0f, 0.0f });
    const float before = engine.getCombsRight()[0].ringBuffer.measuredDelay();
    ASSERT_EQ(before, 44100.0f);

    engine.updateParameters({ false, 0.5f, 0.5f, 0.1f, 0.5f });
    EXPECT_TRUE(brackwind::test::allCombsTravelling(engine));
    const auto& ring = engine.getCombsRight()[0].ringBuffer;
    EXPECT_EQ(ring.getTargetDelay(), 22050);
    EXPECT_EQ(ring.measuredDelay(), before); // nothing jumped
    for (int n = 0; n < 1000; ++n)
        engine.processStereo({ 0.0f, 0.0f });
    EXPECT_GT(ring.getReadSpeed(), 1.5f); // speeding toward 2
    EXPECT_GT(ring.measuredDelay(), 43000.0f);
    EXPECT_LT(ring.measuredDelay(), before);
}

TEST(EngineStart, FreezeBeforeTheFirstFrameMeasuresThePlacedDelay)
{
    // A record that freezes from the start, prepared.
    zil::StereoMoorer frozen({ true, 0.5f, 1.0f, 0.3f, 1.0f });
    frozen.prepare(48000);
    brackwind::test::forEachComb(frozen,
                                 [](const zil::Filter::Comb& comb)
                                 {
                                     const auto& ring = comb.ringBuffer;
                                     EXPECT_EQ(ring.getState(), State::Capturing);
                                     EXPECT_EQ(ring.getFreezeDelay(), static_cast<float>(ring.getTargetDelay()));
                                 });

    // A freeze and a new comb time in the same update, before the first frame: the
    // readers are placed on the new targets first, and the freeze measures those.
    zil::StereoMoorer engine({ false, 0.5f, 1.0f, 0.3f, 0.5f });
    engine.prepare(48000);
    engine.updateParameters({ true, 0.5f, 2.0f, 0.3f, 1.0f });
    brackwind::test::forEachComb(engine,
                                 [](const zil::Filter::Comb& comb)
                                 {
                                     const auto& ring = comb.ringBuffer;
                                     EXPECT_EQ(ring.getState(), State::Capturing);
                                     EXPECT_GE(ring.getTargetDelay(), 96000);
                                     EXPECT_EQ(ring.getFreezeDelay(), static_cast<float>(ring.getTargetDelay()));
                                     EXPECT_FALSE(ring.isTravelling());
                                 });
    // The loops then play at the speed they were recorded at.
    for (int n = 0; n < 20'000; ++n)
        engine.processStereo({ 0.0f, 0.0f });
    brackwind::test::forEachComb(engine, [](const zil::Filter::Comb& comb)
                                 { EXPECT_EQ(comb.ringBuffer.getReadSpeed(), 1.0f); });
}

struct SineCase
{
    float combTime;
    int rate;
};

class FreshStart : public testing::TestWithParam<SineCase>
{
};

// A sine rendered wet from a fresh prepare: at no time does the output hold its
// octave above or below more than the settled output does (a glide from the
// two-second start would replay the sine an octave up or down for a second or more).
TEST_P(FreshStart, SineHasNoOctaveArtefact)
{
    const auto& c = GetParam();
    const double rate = c.rate;
    constexpr double frequency = 440.0;
    zil::StereoMoorer engine(initialRecord);
    engine.prepare(c.rate);
    engine.updateParameters({ false, 1.0f, c.combTime, 0.0f, 0.5f });

    const auto frames = static_cast<std::size_t>(6.5 * rate);
    std::vector<float> out(frames);
    for (std::size_t n = 0; n < frames; ++n)
    {
        const float x = brackwind::level::sine(frequency, rate, n);
        out[n] = engine.processStereo({ x, x })[0];
    }

    const auto levelDb = [&](std::size_t begin, std::size_t end, double f)
    { return brackwind::level::toneDb(out.data() + begin, end - begin, f, rate); };
    const auto window = static_cast<std::size_t>(0.5 * rate);
    const auto hop = window / 2;
    const std::size_t settledBegin = frames - window;
    const double settledOctaveUp = levelDb(settledBegin, frames, 2.0 * frequency);
    const double settledOctaveDown = levelDb(settledBegin, frames, 0.5 * frequency);
    const double settledSine = levelDb(settledBegin, frames, frequency);
    ASSERT_GT(settledSine, -30.0); // the reverb does sound
    // Onsets of the comb echoes spread a little energy everywhere; an octave
    // artefact is tens of dB above this allowance.
    const double allowance = settledSine - 50.0;
    for (std::size_t begin = 0; begin + window <= frames; begin += hop)
    {
        const double up = levelDb(begin, begin + window, 2.0 * frequency);
        const double down = levelDb(begin, begin + window, 0.5 * frequency);
        const double seconds = static_cast<double>(begin) / rate;
        EXPECT_LE(up, std::max(settledOctaveUp + 6.0, allowance)) << "octave up in the window from " << seconds << " s";
        EXPECT_LE(down, std::max(settledOctaveDown + 6.0, allowance))
            << "octave down in the window from " << seconds << " s";
    }
}

INSTANTIATE_TEST_SUITE_P(CombTimesAndRates, FreshStart,
                         testing::Values(SineCase{ 0.01f, 44100 }, SineCase{ 0.05f, 44100 }, SineCase{ 0.5f, 44100 },
                                         SineCase{ 1.0f, 44100 }, SineCase{ 3.9f, 44100 }, SineCase{ 0.01f, 96000 },
                                         SineCase{ 0.05f, 96000 }, SineCase{ 0.5f, 96000 }, SineCase{ 1.0f, 96000 },
                                         SineCase{ 3.9f, 96000 }),
                         [](const testing::TestParamInfo<SineCase>& sine)
                         {
                             return std::to_string(static_cast<int>(sine.param.combTime * 1000.0f)) + "ms_at_" +
                                    std::to_string(sine.param.rate);
                         });

} // namespace
