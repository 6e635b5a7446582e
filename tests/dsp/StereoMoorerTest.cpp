/*
 * Tests of the stereo reverb engine, each checking one behaviour: comb delay targets and delay
 * times, cross-mix amounts, cached equal-power weights, dry/wet blending, which updates retune the
 * combs, freeze capture and looping, channel symmetry, exact silence, and non-finite input. Most
 * tests build an engine with preparedEngine, push noise through it with run, and then copy it. The
 * copy and the original get different input or updates from the same state, so any difference in
 * output comes from that one change. Whether a frame has been processed matters: before the first
 * frame new delays are placed at once, and after it they glide.
 */
#include "Brackwind.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{

using brackwind::test::bitsOf;
using brackwind::test::Frame;
using Parameters = zil::StereoMoorer::Parameters;

// The fields are freeze, dry/wet, comb time, variation and feedback, in that order, as the
// ChangeDetection table shows by changing one at a time. The 0.01 s comb time is below the
// 2000-sample lower limit that the targets table shows.
constexpr Parameters initialRecord{ false, 0.5f, 0.01f, 0.1f, 0.1f };

// The engine is returned before its first frame, so its combs are still placed on their targets
// and none is travelling.
zil::StereoMoorer preparedEngine(int rate, Parameters p)
{
    zil::StereoMoorer engine(p);
    engine.prepare(rate);
    return engine;
}

struct TargetCase
{
    const char* name;
    int rate;
    float combTime;
    float variation;
    // Six targets per bank, in comb order, in samples.
    std::array<int, 12> targets; // left bank, then right bank
};

class CombTargets : public testing::TestWithParam<TargetCase>
{
};

TEST_P(CombTargets, FollowTimeVariationAndRate)
{
    const auto& c = GetParam();
    const auto engine = preparedEngine(c.rate, { false, 0.5f, c.combTime, c.variation, 0.5f });
    // These are the exact sample counts from the table. For example, at 44100 Hz the right bank's
    // first comb at 1.0 s gives 44100, and the next comb gives 1.11 × 44100 = 48951.
    EXPECT_EQ(brackwind::test::combTargets(engine), c.targets);
    EXPECT_FALSE(brackwind::test::anyCombTravelling(engine)); // placed before the first frame

    // Each comb's delayTime is its own time in seconds: the left bank starts
    // 0.03 * variation later, neighbours differ by the factor 1.1 + variation / 10.
    const auto& left = engine.getCombsLeft();
    const auto& right = engine.getCombsRight();
    // At variation 0.1 the left bank starts at 1.003 s, which the table turns into 44232 samples.
    EXPECT_FLOAT_EQ(left[0].delayTime, c.combTime + 0.03f * c.variation);
    EXPECT_FLOAT_EQ(right[0].delayTime, c.combTime);
    for (std::size_t k = 1; k < 6; ++k)
    {
        EXPECT_FLOAT_EQ(left[k].delayTime, left[k - 1].delayTime * (1.1f + c.variation / 10.0f));
        EXPECT_FLOAT_EQ(right[k].delayTime, right[k - 1].delayTime * (1.1f + c.variation / 10.0f));
    }
}

// Equals 4 × 44100 − 2. The 8000 Hz limit 31998 in NaNCombTimeTargetsTheLongestDelay follows the
// same pattern: 4 × 8000 − 2.
constexpr int L44 = 176398; // wrapSize - 1 at 44100 Hz

// The last case shows the ring limit at work. Only the first comb of each bank fits: 3.93 s gives
// 173313 and 3.9 s gives 171990. The next comb would need about 4.68 s, so it and all later ones
// are clamped to L44.
INSTANTIATE_TEST_SUITE_P(
    Table, CombTargets,
    testing::Values(
        TargetCase{ "At44100",
                    44100,
                    1.0f,
                    0.1f,
                    { 44232, 49097, 54498, 60493, 67147, 74533, 44100, 48951, 54335, 60312, 66946, 74311 } },
        TargetCase{ "At48000",
                    48000,
                    1.0f,
                    0.1f,
                    { 48144, 53439, 59318, 65843, 73085, 81125, 48000, 53280, 59140, 65646, 72867, 80882 } },
        TargetCase{ "ShortestTimeIsLimitedTo2000",
                    44100,
                    0.01f,
                    0.1f,
                    { 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000 } },
        TargetCase{ "LongestTimeIsLimitedToTheRing",
                    44100,
                    3.9f,
                    1.0f,
                    { 173313, L44, L44, L44, L44, L44, 171990, L44, L44, L44, L44, L44 } }),
    brackwind::test::CaseName{});

struct CrossMixCase
{
    const char* name;
    float variation;
    // One amount per comb pair, from 0 (no cross-mix) to 1.
    std::array<float, 6> crossMix;
};

class CrossMix : public testing::TestWithParam<CrossMixCase>
{
};

TEST_P(CrossMix, AmountsFollowVariation)
{
    const auto& c = GetParam();
    const zil::StereoMoorer engine({ false, 0.5f, 1.0f, c.variation, 0.5f });
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(engine.getCrossMix()[i], c.crossMix[i]) << "pair " << i;
    // Pairs 0 and 1 must be exactly zero, not merely close, at every variation.
    EXPECT_EQ(engine.getCrossMix()[0], 0.0f);
    EXPECT_EQ(engine.getCrossMix()[1], 0.0f);
}

// From pair 2 on, the amount starts at the variation, grows by a factor of 1.1 per pair and is
// capped at 1. Take 0.7512: 0.7512 × 1.331 = 0.99985, still below 1. With 0.7514 the product is
// 1.00011, so it clamps to 1.0 exactly.
INSTANTIATE_TEST_SUITE_P(
    Table, CrossMix,
    testing::Values(CrossMixCase{ "Variation0", 0.0f, { 0, 0, 0, 0, 0, 0 } },
                    CrossMixCase{ "Variation01", 0.1f, { 0, 0, 0.1f, 0.11f, 0.121f, 0.1331f } },
                    CrossMixCase{ "Variation1SwapsPairs2To5", 1.0f, { 0, 0, 1, 1, 1, 1 } },
                    CrossMixCase{ "LastPairNotYetFull", 0.7512f, { 0, 0, 0.7512f, 0.82632f, 0.908952f, 0.9998472f } },
                    CrossMixCase{ "LastPairFull", 0.7514f, { 0, 0, 0.7514f, 0.82654f, 0.909194f, 1.0f } }),
    brackwind::test::CaseName{});

// Direct evaluation of the crossfade weights: sqrt((p + 1) / 2), sqrt((1 - p) / 2).
zil::EqualPowerWeights directWeights(float amount)
{
    // The subtraction is done in double and rounded to float once. The bitwise comparisons below
    // need this exact order of operations. An amount of 0 gives p = 1, so the weights are 1 and 0;
    // an amount of 0.5 gives p = 0, so both weights are 0.7071.
    const auto p = static_cast<float>(2.0 * (static_cast<double>(1.0f - amount) - 0.5));
    return { std::sqrt((p + 1.0f) * 0.5f), std::sqrt((1.0f - p) * 0.5f) };
}

// Comparing bit patterns rather than values also tells +0 from −0 and requires the rounding to be
// identical.
void expectSameBits(zil::EqualPowerWeights actual, zil::EqualPowerWeights expected, const std::string& what)
{
    EXPECT_EQ(bitsOf(actual.first), bitsOf(expected.first)) << what;
    EXPECT_EQ(bitsOf(actual.second), bitsOf(expected.second)) << what;
}

TEST(StereoMoorer, CachedWeightsEqualTheFormulas)
{
    // The engine is never prepared here: the weights and comb gains must already be set by
    // construction and updateParameters alone.
    zil::StereoMoorer engine(initialRecord);
    const Parameters records[] = { initialRecord,
                                   { false, 0.0f, 1.0f, 0.0f, 0.0f },
                                   { false, 1.0f, 2.0f, 1.0f, 1.0f },
                                   { true, 0.37f, 0.5f, 0.77f, 0.93f },
                                   { false, 0.5f, 0.5f, 0.5f, 0.5f },
                                   { false, 0.123f, 3.9f, 0.7513f, 0.001f } };
    for (const auto& p : records)
    {
        engine.updateParameters(p);
        const std::string where = "record with variation " + std::to_string(p.variation);
        // Comb weights come from feedback and dry/wet weights from dryWet. Each right-bank pair
        // uses the complement 1 − amount of its left-bank pair.
        expectSameBits(engine.getCombWeights(), directWeights(p.feedback), "comb " + where);
        expectSameBits(engine.getDryWetWeights(), directWeights(p.dryWet), "dry/wet " + where);
        for (int i = 0; i < 6; ++i)
        {
            const float amount = engine.getCrossMix()[static_cast<std::size_t>(i)];
            expectSameBits(engine.getCrossMixWeightsLeft(i), directWeights(amount),
                           "left pair " + std::to_string(i) + " " + where);
            expectSameBits(engine.getCrossMixWeightsRight(i), directWeights(1.0f - amount),
                           "right pair " + std::to_string(i) + " " + where);
        }
        // Every comb's gain is the feedback value itself, with no scaling applied.
        brackwind::test::forEachComb(engine, [&](const zil::Filter::Comb& comb) { EXPECT_EQ(comb.gain, p.feedback); });
    }
}

// Runs frames of noise through the engine and returns the outputs.
std::vector<Frame> run(zil::StereoMoorer& engine, const std::vector<Frame>& input)
{
    std::vector<Frame> out;
    out.reserve(input.size());
    for (const auto& frame : input)
        out.push_back(engine.processStereo(frame));
    return out;
}

TEST(StereoMoorer, DryWetBlendsDryAndWetAtConstantPower)
{
    const auto input = brackwind::test::makeNoise(20'000, 11);
    // With dryWet at 1.0 this engine yields the pure wet signal. The blended engines below are
    // prepared the same way and fed the same input, so their wet paths match this one sample for
    // sample.
    auto wetOnly = preparedEngine(8000, { false, 1.0f, 0.3f, 0.4f, 0.7f });
    const auto wet = run(wetOnly, input);

    for (float dryWet : { 0.0f, 0.5f, 0.25f })
    {
        auto engine = preparedEngine(8000, { false, dryWet, 0.3f, 0.4f, 0.7f });
        const auto out = run(engine, input);
        for (std::size_t n = 0; n < input.size(); ++n)
            for (std::size_t ch = 0; ch < 2; ++ch)
            {
                if (dryWet == 0.0f)
                    ASSERT_EQ(out[n][ch], input[n][ch]) << "frame " << n; // the input frame unchanged
                else
                    ASSERT_EQ(bitsOf(out[n][ch]), bitsOf(zil::equalPowerMix(input[n][ch], wet[n][ch], dryWet)))
                        << "frame " << n;
            }
    }
    // At 0.5 dry and wet are weighted by 0.7071 each.
    EXPECT_FLOAT_EQ(zil::StereoMoorer(initialRecord).getDryWetWeights().first, 0.70710678f);
    EXPECT_FLOAT_EQ(zil::StereoMoorer(initialRecord).getDryWetWeights().second, 0.70710678f);
}

TEST(StereoMoorer, DryWetTakesEffectAtTheNextFrameWithoutRetuning)
{
    auto engine = preparedEngine(8000, { false, 1.0f, 0.3f, 0.4f, 0.7f });
    brackwind::test::settle(engine);
    // Only dryWet changes, so no comb may start travelling. The very next frame must already be
    // fully dry.
    engine.updateParameters({ false, 0.0f, 0.3f, 0.4f, 0.7f });
    EXPECT_FALSE(brackwind::test::anyCombTravelling(engine));
    const Frame frame{ 0.3f, -0.6f };
    EXPECT_EQ(engine.processStereo(frame), frame);
}

struct ChangeCase
{
    const char* name;
    Parameters next; // from the base record { false, 0.5, 0.3, 0.4, 0.7 }
    bool retargets;
    bool crossMixChanges;
    // Whether the second, identical update retunes again. Only the NaN case sets this, because a
    // NaN comb time never compares equal to itself.
    bool changesAgain = false; // the same record a second time
};

class ChangeDetection : public testing::TestWithParam<ChangeCase>
{
};

TEST_P(ChangeDetection, RecomputesOnlyWhatChanged)
{
    const auto& c = GetParam();
    constexpr Parameters base{ false, 0.5f, 0.3f, 0.4f, 0.7f };
    auto engine = preparedEngine(8000, base);
    // One processed frame ends the placing phase, so a retarget now shows up as travelling combs.
    engine.processStereo({ 0.0f, 0.0f }); // from now on new delays glide
    ASSERT_LT(brackwind::test::settle(engine), 100'000);
    // Snapshot of the cross-mix amounts, compared after each update to see whether they were
    // recomputed.
    const auto crossMixBefore = engine.getCrossMix();

    for (int repeat = 0; repeat < 2; ++repeat)
    {
        engine.updateParameters(c.next);
        const bool retargets = repeat == 0 ? c.retargets : c.changesAgain;
        EXPECT_EQ(brackwind::test::anyCombTravelling(engine), retargets) << "update " << repeat;
        EXPECT_EQ(brackwind::test::allCombsTravelling(engine), retargets) << "update " << repeat;
        EXPECT_EQ(engine.getCrossMix() != crossMixBefore, c.crossMixChanges) << "update " << repeat;
        EXPECT_EQ(bitsOf(engine.getParameters().dryWet), bitsOf(c.next.dryWet));
        // After an update, the previous parameters hold the record just applied. The bit
        // comparison lets this pass for a NaN comb time, where == would fail.
        EXPECT_EQ(bitsOf(engine.getPreviousParameters().combTime), bitsOf(c.next.combTime));
        brackwind::test::forEachComb(engine,
                                     [&](const zil::Filter::Comb& comb)
                                     {
                                         EXPECT_EQ(bitsOf(comb.gain), bitsOf(c.next.feedback));
                                         // A comb's ring leaves Running exactly when freeze is
                                         // set.
                                         EXPECT_EQ(comb.ringBuffer.getState() != zil::RingBuffer::State::Running,
                                                   c.next.freeze);
                                     });

        // The same record again is a change only through its NaN.
        brackwind::test::settle(engine, 200'000);
        ASSERT_FALSE(brackwind::test::anyCombTravelling(engine));
    }
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Changing only dryWet, feedback or freeze neither retargets nor changes cross-mix. Changing comb
// time retargets every comb. Changing variation retargets and also recomputes cross-mix.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangeDetection,
    testing::Values(ChangeCase{ "Nothing", { false, 0.5f, 0.3f, 0.4f, 0.7f }, false, false },
                    ChangeCase{ "DryWetOnly", { false, 0.9f, 0.3f, 0.4f, 0.7f }, false, false },
                    ChangeCase{ "FeedbackOnly", { false, 0.5f, 0.3f, 0.4f, 0.2f }, false, false },
                    ChangeCase{ "CombTimeOnly", { false, 0.5f, 0.5f, 0.4f, 0.7f }, true, false },
                    ChangeCase{ "VariationOnly", { false, 0.5f, 0.3f, 0.6f, 0.7f }, true, true },
                    ChangeCase{ "FreezeOnly", { true, 0.5f, 0.3f, 0.4f, 0.7f }, false, false },
                    ChangeCase{ "NaNCombTimeIsAlwaysAChange", { false, 0.5f, nan, 0.4f, 0.7f }, true, false, true }),
    brackwind::test::CaseName{});

TEST(StereoMoorer, NaNCombTimeTargetsTheLongestDelay)
{
    // A NaN comb time and variation must not leave a NaN delay: every comb clamps to the ring
    // limit at 8000 Hz.
    auto engine = preparedEngine(8000, { false, 0.5f, nan, nan, 0.5f });
    for (int target : brackwind::test::combTargets(engine))
        EXPECT_EQ(target, 31998);
}

TEST(StereoMoorer, FreezeCapturesThenLoopsAndCanBeAbandoned)
{
    using State = zil::RingBuffer::State;
    const auto input = brackwind::test::makeNoise(3000, 5);
    auto engine = preparedEngine(8000, { false, 0.5f, 0.3f, 0.4f, 0.7f });
    run(engine, input);

    const auto states = [&]
    {
        std::vector<State> s;
        brackwind::test::forEachComb(engine,
                                     [&](const zil::Filter::Comb& comb) { s.push_back(comb.ringBuffer.getState()); });
        return s;
    };

    engine.updateParameters({ true, 0.5f, 0.3f, 0.4f, 1.0f });
    // The freeze switches all 12 combs to capturing at once, inside the update call itself.
    EXPECT_EQ(states(), std::vector<State>(12, State::Capturing));
    for (int i = 0; i < 100; ++i)
        engine.processStereo(input[static_cast<std::size_t>(i)]);
    EXPECT_EQ(states(), std::vector<State>(12, State::Capturing));
    // At 8000 Hz with this record, the capture lasts 100 frames and the 101st frame turns every
    // comb to Frozen.
    engine.processStereo(input[100]);
    EXPECT_EQ(states(), std::vector<State>(12, State::Frozen));
    // The allpass ring is not touched by freeze.
    EXPECT_EQ(engine.getAllpassLeft().ringBuffer.getState(), State::Running);

    engine.updateParameters({ false, 0.5f, 0.3f, 0.4f, 0.99f });
    EXPECT_EQ(states(), std::vector<State>(12, State::Running));

    // Freeze and release within the capture: recording resumes, nothing loops.
    engine.updateParameters({ true, 0.5f, 0.3f, 0.4f, 1.0f });
    for (int i = 0; i < 50; ++i)
        engine.processStereo(input[static_cast<std::size_t>(i)]);
    engine.updateParameters({ false, 0.5f, 0.3f, 0.4f, 0.99f });
    EXPECT_EQ(states(), std::vector<State>(12, State::Running));
    // Released mid-capture, each comb's crossfade count equals the 50 frames processed during the
    // capture.
    brackwind::test::forEachComb(engine, [](const zil::Filter::Comb& comb)
                                 { EXPECT_EQ(comb.ringBuffer.getCrossfadeCount(), 50); });
}

TEST(StereoMoorer, FrozenWetIgnoresNewInput)
{
    auto engine = preparedEngine(8000, { false, 1.0f, 0.3f, 0.4f, 0.8f });
    brackwind::test::settle(engine);
    run(engine, brackwind::test::makeNoise(8000, 21));
    engine.updateParameters({ true, 1.0f, 0.3f, 0.4f, 1.0f });

    // A value copy of the frozen engine. It gets silence while the original gets loud noise, so
    // any difference in output would be input leaking into the loops.
    auto silent = engine;
    const auto loud = run(engine, brackwind::test::makeNoise(40'000, 22));
    const auto quiet = run(silent, std::vector<Frame>(40'000, Frame{ 0.0f, 0.0f }));
    ASSERT_EQ(loud.size(), quiet.size());
    float peak = 0.0f;
    for (std::size_t n = 0; n < loud.size(); ++n)
    {
        // Equal values: a zero weight times the input can only flip the sign of a zero.
        ASSERT_EQ(loud[n][0], quiet[n][0]) << "frame " << n;
        ASSERT_EQ(loud[n][1], quiet[n][1]) << "frame " << n;
        peak = std::max(peak, std::abs(loud[n][0]));
    }
    // Rules out the trivial pass in which both outputs are silent.
    EXPECT_GT(peak, 0.01f); // the loops keep sounding
}

TEST(StereoMoorer, FreezeMeasuresTheLoopBeforeANewTarget)
{
    auto engine = preparedEngine(8000, { false, 1.0f, 0.3f, 0.4f, 0.8f });
    run(engine, brackwind::test::makeNoise(8000, 23));
    std::vector<float> delays;
    brackwind::test::forEachComb(engine, [&](const zil::Filter::Comb& comb)
                                 { delays.push_back(comb.ringBuffer.measuredDelay()); });

    // The freeze and a doubled comb time arrive together. The freeze delay must be the loop length
    // measured before the update, not the new target.
    engine.updateParameters({ true, 1.0f, 0.6f, 0.4f, 1.0f });
    std::size_t i = 0;
    brackwind::test::forEachComb(engine,
                                 [&](const zil::Filter::Comb& comb)
                                 {
                                     EXPECT_EQ(comb.ringBuffer.getFreezeDelay(), delays[i++]);
                                     EXPECT_GT(comb.ringBuffer.getTargetDelay(), 4000);
                                 });

    for (int n = 0; n < 100'000; ++n)
        engine.processStereo({ 0.0f, 0.0f });
    i = 0;
    brackwind::test::forEachComb(
        engine,
        [&](const zil::Filter::Comb& comb)
        {
            const auto& ring = comb.ringBuffer;
            // The loop keeps its recorded length and is stretched to the new target by slowing the
            // reader. For example, 2400 recorded samples over a 4800-sample target play at a speed
            // of about 0.5.
            EXPECT_NEAR(ring.getReadSpeed(), ring.getFreezeDelay() / static_cast<float>(ring.getTargetDelay()), 1e-3f)
                << "comb " << i++;
            EXPECT_LT(ring.getReadSpeed(), 0.6f); // twice the time: about half the speed
        });
}

TEST(StereoMoorer, LeftInputReachesTheRightOnlyThroughCrossMix)
{
    for (float variation : { 0.0f, 0.3f })
    {
        // The input is an impulse on the left channel only. With variation 0 the cross-mix is
        // zero, so the right output must stay exactly 0. At 0.3 it must carry the impulse across.
        auto engine = preparedEngine(8000, { false, 1.0f, 0.26f, variation, 0.8f });
        float rightPeak = 0.0f;
        for (int n = 0; n < 40'000; ++n)
            rightPeak = std::max(rightPeak, std::abs(engine.processStereo({ n == 0 ? 1.0f : 0.0f, 0.0f })[1]));
        if (variation == 0.0f)
            EXPECT_EQ(rightPeak, 0.0f);
        else
            EXPECT_GT(rightPeak, 0.01f);
    }
}

TEST(StereoMoorer, ChannelsAreMirrorImagesWithoutVariation)
{
    const auto input = brackwind::test::makeNoise(30'000, 3);
    auto engine = preparedEngine(8000, { false, 0.6f, 0.26f, 0.0f, 0.8f });
    // The copy is taken before any frame, so both engines start from identical state. Swapping the
    // input channels must swap the outputs bit for bit.
    auto mirrored = engine;
    for (const auto& frame : input)
    {
        const auto out = engine.processStereo(frame);
        const auto swapped = mirrored.processStereo({ frame[1], frame[0] });
        ASSERT_EQ(bitsOf(out[0]), bitsOf(swapped[1]));
        ASSERT_EQ(bitsOf(out[1]), bitsOf(swapped[0]));
    }
}

TEST(StereoMoorer, SilenceGivesExactZeros)
{
    for (int rate : { 1, 8000, 44100, 96000 })
    {
        auto engine = preparedEngine(rate, initialRecord);
        // The script mixes full wet, the longest comb time with maximal variation, freeze at full
        // feedback and a short comb time. Every frame must still be exactly zero, at every rate
        // including 1 Hz.
        const Parameters script[] = { initialRecord,
                                      { false, 1.0f, 3.9f, 1.0f, 0.9f },
                                      { true, 1.0f, 3.9f, 1.0f, 1.0f },
                                      { true, 0.7f, 0.05f, 0.0f, 1.0f },
                                      { false, 0.3f, 1.2f, 0.5f, 0.0f } };
        for (const auto& p : script)
        {
            engine.updateParameters(p);
            for (int n = 0; n < 3000; ++n)
            {
                const auto out = engine.processStereo({ 0.0f, 0.0f });
                ASSERT_EQ(out[0], 0.0f) << "rate " << rate;
                ASSERT_EQ(out[1], 0.0f) << "rate " << rate;
            }
        }
    }
}

struct NonFiniteCase
{
    const char* name;
    Frame bad;
    // The frame the engine must behave as if it had received. Each non-finite channel becomes 0,
    // and a finite one is kept unchanged.
    Frame substitute; // what the engine must treat it as
};

class NonFiniteInput : public testing::TestWithParam<NonFiniteCase>
{
};

TEST_P(NonFiniteInput, IsHeardAsSilence)
{
    const auto& c = GetParam();
    const auto input = brackwind::test::makeNoise(20'000, 9);
    auto engine = preparedEngine(8000, { false, 0.5f, 0.3f, 0.4f, 0.9f });
    run(engine, input);
    // Copied after the same noise history, so both engines differ only in the one frame that
    // follows.
    auto clean = engine;

    const auto out = engine.processStereo(c.bad);
    const auto expected = clean.processStereo(c.substitute);
    EXPECT_EQ(bitsOf(out[0]), bitsOf(expected[0]));
    EXPECT_EQ(bitsOf(out[1]), bitsOf(expected[1]));

    // After the bad frame both engines get the same input. Their outputs must stay finite and
    // bit-identical, so nothing of the non-finite sample remains in any delay line.
    const auto after = run(engine, input);
    const auto afterClean = run(clean, input);
    for (std::size_t n = 0; n < after.size(); ++n)
    {
        ASSERT_TRUE(std::isfinite(after[n][0]) && std::isfinite(after[n][1])) << "frame " << n;
        ASSERT_EQ(bitsOf(after[n][0]), bitsOf(afterClean[n][0])) << "frame " << n;
        ASSERT_EQ(bitsOf(after[n][1]), bitsOf(afterClean[n][1])) << "frame " << n;
    }
}

constexpr float inf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(Table, NonFiniteInput,
                         testing::Values(NonFiniteCase{ "NaNLeft", { nan, 0.25f }, { 0.0f, 0.25f } },
                                         NonFiniteCase{ "InfinityRight", { -0.5f, inf }, { -0.5f, 0.0f } },
                                         NonFiniteCase{ "MinusInfinityBoth", { -inf, -inf }, { 0.0f, 0.0f } },
                                         NonFiniteCase{ "NaNAndInfinity", { inf, -nan }, { 0.0f, 0.0f } }),
                         brackwind::test::CaseName{});

} // namespace
