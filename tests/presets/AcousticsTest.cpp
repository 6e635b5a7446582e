// The measurements behind the preset table, on responses whose answers are known.

#include "Acoustics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
constexpr double rate = 48000.0;

struct Stereo
{
    std::vector<float> left, right;
};

// Noise whose level falls by 60 dB every rt60 seconds, as in a diffuse room.
// Correlated to the given degree between the channels.
Stereo decayingNoise(double rt60, double seconds, double correlation = 0.0, unsigned seed = 1)
{
    std::mt19937 random(seed);
    std::normal_distribution<double> noise;
    Stereo s;
    const auto length = static_cast<size_t>(seconds * rate);
    const double mixOther = std::sqrt(1.0 - correlation * correlation);
    for (size_t n = 0; n < length; ++n)
    {
        const double envelope = std::pow(10.0, -3.0 * (static_cast<double>(n) / rate) / rt60);
        const double common = noise(random), own = noise(random);
        s.left.push_back(static_cast<float>(envelope * common));
        s.right.push_back(static_cast<float>(envelope * (correlation * common + mixOther * own)));
    }
    return s;
}

TEST(Acoustics, ReverberationTimeOfExponentialDecays)
{
    for (const double rt60 : { 0.3, 1.0, 2.5, 6.0 })
    {
        const auto s = decayingNoise(rt60, 4.0 * rt60);
        const auto measured = presets::reverberationTime(s.left, s.right, rate);
        ASSERT_TRUE(measured.has_value()) << rt60;
        EXPECT_NEAR(*measured, rt60, 0.05 * rt60);
    }
}

TEST(Acoustics, ReverberationTimeFallsBackToT20WhenTheDataEndsEarly)
{
    // 60 dB take 4 s; 2.5 s of data reach -35 dB only past the usable 80 %.
    const auto s = decayingNoise(4.0, 2.5);
    const auto measured = presets::reverberationTime(s.left, s.right, rate);
    ASSERT_TRUE(measured.has_value());
    EXPECT_NEAR(*measured, 4.0, 0.4);
}

TEST(Acoustics, NoReverberationTimeForHeldSilentOrTooLongResponses)
{
    const auto held = decayingNoise(1e9, 2.0); // a frozen loop: the level never falls
    EXPECT_FALSE(presets::reverberationTime(held.left, held.right, rate).has_value());

    const auto tooLong = decayingNoise(20.0, 2.0); // 2 s of a 20 s decay fall 6 dB
    EXPECT_FALSE(presets::reverberationTime(tooLong.left, tooLong.right, rate).has_value());

    const std::vector<float> silence(48000, 0.0f);
    EXPECT_FALSE(presets::reverberationTime(silence, silence, rate).has_value());
}

TEST(Acoustics, StereoWidthFromMonoToOpposite)
{
    struct Case
    {
        double correlation;
        double sideToMid;
    };
    // Side/mid of two equal-level channels with correlation c is (1 - c) / (1 + c).
    for (const auto& c : { Case{ 1.0, 0.0 }, Case{ 0.6, 0.25 }, Case{ 0.0, 1.0 } })
    {
        const auto s = decayingNoise(20.0, 2.0, c.correlation, 7);
        const auto width = presets::stereoWidth(s.left, s.right, 0);
        EXPECT_NEAR(width.correlation, c.correlation, 0.02) << c.correlation;
        EXPECT_NEAR(width.sideToMid, c.sideToMid, 0.03) << c.correlation;
    }

    auto opposite = decayingNoise(1.0, 1.0, 1.0);
    for (auto& x : opposite.right)
        x = -x;
    const auto width = presets::stereoWidth(opposite.left, opposite.right, 0);
    EXPECT_NEAR(width.correlation, -1.0, 1e-9);
    EXPECT_TRUE(std::isinf(width.sideToMid));
}

TEST(Acoustics, StereoWidthSkipsTheSamplesBeforeStart)
{
    auto s = decayingNoise(1.0, 1.0, 1.0);
    s.left[0] = 1.0f; // one odd sample, e.g. the impulse itself
    s.right[0] = -1.0f;
    EXPECT_LT(presets::stereoWidth(s.left, s.right, 0).correlation, 1.0);
    EXPECT_DOUBLE_EQ(presets::stereoWidth(s.left, s.right, 1).correlation, 1.0);
    EXPECT_DOUBLE_EQ(presets::stereoWidth(s.left, s.right, 1).sideToMid, 0.0);
}
} // namespace
