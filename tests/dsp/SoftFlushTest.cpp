// The web build's software flushing (built with BRACKWIND_SOFT_FLUSH): the bounds under
// which a stage may skip the flushing, checked at their edges.

#include "FlushedArithmetic.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace
{

using brackwind::test::bitsOf;
namespace flushed = zil::flushed;

static_assert(flushed::inSoftware, "this test needs the software flush");

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr std::uint32_t everyFiniteSample = 0x7f800000u;

std::uint32_t bitsOfPowerOfTwo(int exponent)
{
    return bitsOf(std::ldexp(1.0f, exponent));
}

TEST(SoftFlush, SignalFloorsForWeights)
{
    struct Case
    {
        float weight;
        int octavesLost;
        std::uint32_t floor;
    };
    const Case cases[] = {
        { 1.0f, 0, bitsOfPowerOfTwo(-102) },
        { 0.67f, 0, bitsOfPowerOfTwo(-101) },
        { -0.67f, 0, bitsOfPowerOfTwo(-101) },
        { 0x1p-20f, 0, bitsOfPowerOfTwo(-82) },
        { 0x1.fffffep-21f, 0, bitsOfPowerOfTwo(-81) },
        { 1.0f, 3, bitsOfPowerOfTwo(-99) },
        { 0x1p30f, 0, 0 },                      // any normal sample gives a product above 2^-102
        { 0x1p30f, 3, bitsOfPowerOfTwo(-123) }, // but the divided sample must stay normal
        { 0x1p-101f, 0, bitsOfPowerOfTwo(-1) },
        { 0x1p-102f, 0, bitsOfPowerOfTwo(0) }, // a clipped sample is at most 1
        { 0x1p-103f, 0, everyFiniteSample },
        { 1e-40f, 0, everyFiniteSample }, // subnormal
        { 0.0f, 0, 0 },
        { -0.0f, 3, 0 },
        { inf, 0, 0 },
        { std::numeric_limits<float>::quiet_NaN(), 0, 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(flushed::signalFloor(c.weight, c.octavesLost), c.floor) << c.weight << ", " << c.octavesLost;
    EXPECT_EQ(flushed::signalFloor(1.0f, 0x1p-20f), bitsOfPowerOfTwo(-82));
    EXPECT_EQ(flushed::signalFloor(0.0f, 0.5f), bitsOfPowerOfTwo(-101));
}

TEST(SoftFlush, MayUnderflowFlagsNonzeroSamplesBelowTheFloor)
{
    const std::uint32_t floor = bitsOfPowerOfTwo(-101);
    const float below = std::nextafter(0x1p-101f, 0.0f);
    struct Case
    {
        float sample;
        bool flagged;
    };
    const Case cases[] = { { 0.0f, false }, { -0.0f, false }, { 0x1p-101f, false }, { -0x1p-101f, false },
                           { 1.0f, false }, { inf, false },   { -inf, false },      { std::nanf(""), false },
                           { below, true }, { -below, true }, { 0x1p-126f, true },  { 1e-40f, true } };
    for (const auto& c : cases)
    {
        std::vector<float> signal(37, 0.5f);
        signal[29] = c.sample; // past the vectorised part's first lanes
        EXPECT_EQ(flushed::mayUnderflow(signal.data(), signal.size(), floor), c.flagged) << c.sample;
        EXPECT_FALSE(flushed::mayUnderflow(signal.data(), 29, floor));
        EXPECT_FALSE(flushed::mayUnderflow(signal.data(), signal.size(), 0)) << "a zero floor flags nothing";
    }
    const float tiny = 0x1p-120f;
    EXPECT_TRUE(flushed::mayUnderflow(&tiny, 1, everyFiniteSample));
    EXPECT_FALSE(flushed::mayUnderflow(&inf, 1, everyFiniteSample));
}

TEST(SoftFlush, MayDifferFlagsResultsTheFlushCouldChange)
{
    for (const float x : { 1e-40f, -1e-45f, 0x1p-126f, -0x1p-126f })
        EXPECT_EQ(flushed::mayDiffer(x), 1u) << x;
    for (const float x : { 0.0f, -0.0f, std::nextafter(0x1p-126f, 1.0f), 0x1p-125f, 1.0f, inf, std::nanf("") })
        EXPECT_EQ(flushed::mayDiffer(x), 0u) << x;
}

// Random weights, samples at their floor and above, and other operands chosen to cancel:
// the plain products and sums equal the flushed ones and are zero or normal, as the
// stages that run plain rely on.
TEST(SoftFlush, PlainStagesAboveTheFloorNeedNoFlush)
{
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
    std::uniform_int_distribution<int> weightExponent(-100, 4);
    std::uniform_int_distribution<int> octavesAbove(0, 12);
    std::bernoulli_distribution negative(0.5);
    const auto withSign = [&](float x) { return negative(random) ? -x : x; };
    const auto expectPlainIsFlushed = [](float plain, float flushedResult, const char* what)
    {
        ASSERT_EQ(bitsOf(plain), bitsOf(flushedResult)) << what;
        ASSERT_EQ(flushed::mayDiffer(plain), 0u) << what << ": " << plain;
    };
    for (int i = 0; i < 200000; ++i)
    {
        const float weight = withSign(std::ldexp(mantissa(random), weightExponent(random)));
        const std::uint32_t floorBits = flushed::signalFloor(weight);
        ASSERT_NE(floorBits, everyFiniteSample);
        float floor = 0;
        std::memcpy(&floor, &floorBits, sizeof floor);
        // The floor itself, or a sample up to 12 octaves above it.
        const float sample = withSign(i % 4 == 0 ? floor : std::ldexp(floor * mantissa(random), octavesAbove(random)));
        const float product = weight * sample;
        expectPlainIsFlushed(product, flushed::Flushing::multiply(weight, sample), "product");

        // Any zero or normal operand, and the ones nearest to cancelling the product.
        const float other = withSign(std::ldexp(mantissa(random), -126 + octavesAbove(random) * 10));
        for (const float y : { other, -product, std::nextafter(-product, 0.0f), std::nextafter(-product, -2 * product),
                               -0x1p-126f, 0.0f })
            expectPlainIsFlushed(product + y, flushed::Flushing::add(product, y), "sum");

        // Two products above the bound, nearly cancelling: a cross-mix pair.
        const float otherWeight = withSign(std::ldexp(mantissa(random), weightExponent(random)));
        const float otherSample = -product / otherWeight;
        if (std::fabs(otherSample) >= 0x1p-126f && flushed::signalFloor(otherWeight) <= bitsOf(std::fabs(otherSample)))
        {
            const float second = otherWeight * otherSample;
            expectPlainIsFlushed(product + second, flushed::Flushing::add(product, second), "pair");
        }
    }
}

// Below the floor by more than the bound's margin, a plain product would be subnormal:
// the floor is what keeps the stages exact.
TEST(SoftFlush, BelowTheFloorAPlainProductCanBeSubnormal)
{
    const float weight = 0.67f;
    const float sample = 0x1p-126f;
    ASSERT_TRUE(flushed::mayUnderflow(&sample, 1, flushed::signalFloor(weight)));
    EXPECT_EQ(flushed::mayDiffer(weight * sample), 1u);
    EXPECT_EQ(flushed::Flushing::multiply(weight, sample), 0.0f);
}

} // namespace
