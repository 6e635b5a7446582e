/*
 * Tests the building blocks of the engine's filters. It checks the equal-power crossfade against a
 * table of known values, and against the law recomputed step by step over a sweep of 4001 amounts.
 * It also checks the base filter's identity process and ring sizing, one comb step with its
 * clipped feedback, recirculation at gain one, the all-pass gain formula and the all-pass impulse
 * response. Several cases call process through a zil::Filter::Filter reference, so the virtual
 * override is what gets measured. Each case builds its own filter, so no state is shared between
 * cases.
 */
#include "Filter.h"
#include "Brackwind.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{

using brackwind::test::bitsOf;

// The crossfade law spelt out step by step, each step at its stated precision.
float directEqualPowerMix(float a, float b, float amount)
{
    // Mapping s to p = 2(s - 0.5) in double and back to float puts p in [-1, 1], so wa reduces to
    // sqrt(1 - amount) and wb to sqrt(amount). For example, amount 0.25 gives p 0.5, wa sqrt(0.75)
    // ≈ 0.866 and wb 0.5.
    const float s = 1.0f - amount;
    const double twice = 2.0 * (static_cast<double>(s) - 0.5);
    const auto p = static_cast<float>(twice);
    const float wa = std::sqrt((p + 1.0f) * 0.5f);
    const float wb = std::sqrt((1.0f - p) * 0.5f);
    // Each product is rounded to float before the sum, so the sweep's bit comparison holds only if
    // zil::equalPowerMix rounds in this same order.
    const float first = wa * a;
    const float second = wb * b;
    return first + second;
}

// One table row: inputs a and b, the crossfade amount, and the mix expected within the few ulps
// EXPECT_FLOAT_EQ allows.
struct MixCase
{
    float a;
    float b;
    float amount;
    float expected;
};

class EqualPowerMix : public testing::TestWithParam<MixCase>
{
};

TEST_P(EqualPowerMix, KnownValues)
{
    const auto& c = GetParam();
    EXPECT_FLOAT_EQ(zil::equalPowerMix(c.a, c.b, c.amount), c.expected);
}

// Amount 0 gives all of a and amount 1 all of b. At 0.5 both weights are sqrt(0.5), so two unit
// inputs sum to sqrt(2) ≈ 1.4142, not the 1 a linear crossfade would give.
INSTANTIATE_TEST_SUITE_P(Table, EqualPowerMix,
                         testing::Values(MixCase{ 1.0f, 0.0f, 0.0f, 1.0f }, MixCase{ 0.0f, 1.0f, 1.0f, 1.0f },
                                         MixCase{ 1.0f, 1.0f, 0.5f, 1.4142135f },
                                         MixCase{ 1.0f, 0.0f, 0.5f, 0.70710678f }, MixCase{ 0.0f, 1.0f, 0.25f, 0.5f },
                                         MixCase{ 1.0f, 0.0f, 0.75f, 0.5f }, MixCase{ 0.3f, -0.7f, 0.0f, 0.3f },
                                         MixCase{ 0.3f, -0.7f, 1.0f, -0.7f }));

// Each of the 4001 evenly spaced amounts must match the step-by-step law bit for bit and lie
// within 2e-6 of the plain square-root weighting. The precomputed-weights route (equalPowerWeights
// then applyWeights) must give the same bits, so the two entry points are interchangeable.
TEST(EqualPowerMixSweep, IsTheConstantPowerLawBitForBit)
{
    brackwind::test::Noise noise(7);
    for (int i = 0; i <= 4000; ++i)
    {
        const float amount = static_cast<float>(i) / 4000.0f;
        const float a = noise.next();
        const float b = noise.next();
        const float mixed = zil::equalPowerMix(a, b, amount);
        ASSERT_EQ(bitsOf(mixed), bitsOf(directEqualPowerMix(a, b, amount))) << "amount " << amount;
        ASSERT_NEAR(mixed, std::sqrt(1.0f - amount) * a + std::sqrt(amount) * b, 2e-6f) << "amount " << amount;

        const zil::EqualPowerWeights w = zil::equalPowerWeights(amount);
        ASSERT_EQ(bitsOf(zil::applyWeights(a, b, w)), bitsOf(mixed));
    }
}

// A filter that keeps the base class's process.
struct PassThrough final : zil::Filter::Filter
{
    using Filter::Filter;
};

TEST(FilterBase, ProcessIsTheIdentityAndDelayTimeIsTheLength)
{
    PassThrough filter(0.5f, 0.25f);
    zil::Filter::Filter& base = filter;
    for (float x : { 0.0f, 1.5f, -0.25f, 1e-30f })
        EXPECT_EQ(base.process(x), x);
    // The first constructor argument becomes delayTime and sizes the ring: 0.5 s × 44100 = 22050
    // slots. The second, 0.25 s, shows as write index 11025 = 0.25 × 44100.
    EXPECT_EQ(filter.delayTime, 0.5f);
    EXPECT_EQ(filter.ringBuffer.getLength(), 22050u);
    EXPECT_EQ(filter.ringBuffer.getWriteIndex(), 11025);
}

// Combs and all-passes below are built with equal length and delay, so their
// delay line delays by exactly one sample.
struct CombCase
{
    // Gain and input for a first step from a silent line, then gain and input for the second step,
    // and the second output expected.
    const char* name;
    float firstGain;
    float firstInput;
    float secondGain;
    float secondInput;
    float expectedSecond;
};

class CombStep : public testing::TestWithParam<CombCase>
{
};

// The second output mixes the new input with the first output clipped to [-1, 1]. For example,
// ClippedFeedbackIsWeighted stores 3.0, feeds back 1 and outputs sqrt(0.5) × 1 ≈ 0.7071.
TEST_P(CombStep, FeedsBackTheClippedDelayedOutput)
{
    const auto& c = GetParam();
    zil::Filter::Comb comb(0.006f, 0.006f);
    zil::Filter::Filter& filter = comb; // through the virtual call

    comb.gain = c.firstGain;
    const float first = filter.process(c.firstInput);
    EXPECT_FLOAT_EQ(first, std::sqrt(1.0f - c.firstGain) * c.firstInput); // silent delay line

    comb.gain = c.secondGain;
    const float second = filter.process(c.secondInput);
    EXPECT_FLOAT_EQ(second, c.expectedSecond);

    // Bit for bit the equal-power mix of the input with the clipped delayed sample.
    const float clippedFirst = std::max(-1.0f, std::min(first, 1.0f));
    EXPECT_EQ(bitsOf(second), bitsOf(zil::equalPowerMix(c.secondInput, clippedFirst, c.secondGain)));
}

// In the last row gain 0.36 gives weights sqrt(0.64) = 0.8 and sqrt(0.36) = 0.6; the first output
// is 0.4, so the second is 0.8 × 0.5 + 0.6 × 0.4 = 0.64.
INSTANTIATE_TEST_SUITE_P(Table, CombStep,
                         testing::Values(CombCase{ "GainZeroPassesTheInput", 0.0f, 0.25f, 0.0f, 0.5f, 0.5f },
                                         CombCase{ "GainOneOutputsTheDelayedSample", 0.0f, 0.25f, 1.0f, 0.5f, 0.25f },
                                         CombCase{ "DelayedAboveOneFeedsBackOne", 0.0f, 3.0f, 1.0f, 0.0f, 1.0f },
                                         CombCase{ "DelayedBelowMinusOneFeedsBackMinusOne", 0.0f, -3.0f, 1.0f, 0.0f,
                                                   -1.0f },
                                         CombCase{ "ClippedFeedbackIsWeighted", 0.0f, 3.0f, 0.5f, 0.0f, 0.70710678f },
                                         CombCase{ "OutputItselfIsNotClipped", 0.0f, 0.0f, 0.5f, 3.0f, 2.1213203f },
                                         CombCase{ "EqualPowerOfInputAndFeedback", 0.36f, 0.5f, 0.36f, 0.5f,
                                                   0.8f * 0.5f + 0.6f * 0.8f * 0.5f }),
                         brackwind::test::CaseName{});

// Gain zero passes 0.625 into the line. At gain one the delayed 0.625 is output and written back
// every sample, so alternating ±0.9 inputs never reach it.
TEST(Comb, GainOneRecirculatesWithoutDecay)
{
    zil::Filter::Comb comb(0.006f, 0.006f);
    comb.gain = 0.0f;
    comb.process(0.625f);
    comb.gain = 1.0f;
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(comb.process(i % 2 == 0 ? 0.9f : -0.9f), 0.625f); // input weight sqrt(0) = 0
}

TEST(Allpass, GainFormulaGivesTheEngineGain)
{
    const float gain = zil::StereoMoorer::allpassGain(0.006f);
    // Here the exponent is 0.006 × -60 / 0.9 = -0.4, and 10^(-0.4 / 20) = 10^-0.02 ≈ 0.95499.
    EXPECT_FLOAT_EQ(gain, 0.9549926f);

    // 10^((t * -60 / 0.9) / 20), the first two steps in double.
    const auto exponent = static_cast<float>(static_cast<double>(0.006f) * -60.0 / static_cast<double>(0.9f));
    EXPECT_EQ(bitsOf(gain), bitsOf(std::pow(10.0f, exponent / 20.0f)));
    // A loop of 0.9 s decays by exactly 60 dB.
    EXPECT_NEAR(zil::StereoMoorer::allpassGain(0.9f), 0.001f, 1e-7f);
}

TEST(Allpass, ImpulseResponseFollowsTheLoop)
{
    zil::Filter::Allpass allpass(0.006f, 0.006f);
    allpass.gain = zil::StereoMoorer::allpassGain(0.006f);
    zil::Filter::Filter& filter = allpass;
    // With g ≈ 0.955 the factor 1 - g² is about 0.088, so a unit impulse gives -0.955 and then
    // about -0.084, and keeps shrinking by that factor.
    const float g = allpass.gain;

    for (float x : { 1.0f, -0.5f })
    {
        // Each input runs on a copy, so both impulses start from a silent line and the original is
        // never fed.
        zil::Filter::Allpass fresh = allpass;
        zil::Filter::Filter& f = fresh;
        const float first = f.process(x);
        EXPECT_EQ(first, -(g * x)); // silent delay line: -0.9549926 x
        const float second = f.process(0.0f);
        EXPECT_EQ(second, first - (first * g) * g); // the stored output, one sample later
        EXPECT_NEAR(second, (1.0f - g * g) * first, 1e-7f);
        float y = second;
        for (int n = 0; n < 100; ++n)
        {
            const float next = f.process(0.0f);
            ASSERT_NEAR(next, (1.0f - g * g) * y, 1e-7f);
            y = next;
        }
    }
    // The original was never processed, so a zero input still returns zero; running the copies did
    // not reach its line.
    EXPECT_EQ(filter.process(0.0f), 0.0f);
}

} // namespace
