/*
 * Checks the demo buffer from render::makeDemoSignal at several rates: two channels,
 * render::demoSeconds long, below full scale, with sound in each channel in each of the first four
 * seconds, quiet gaps near 1.5 s and 3.9 s, and the same samples on every call. The second test
 * requires that buffer to hold exactly what the JUCE-free DemoSignal::generate writes for the same
 * rate, with DemoSignal::length giving the same sample count.
 */
#include "DemoSignal.h"
#include "PlainDemoSignal.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

TEST(DemoSignal, IsAFewSecondsOfStereoBurstsAndToneWithinFullScale)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        const auto demo = render::makeDemoSignal(rate);
        ASSERT_EQ(demo.getNumChannels(), 2);
        // The sample count is demoSeconds times the rate, rounded to the nearest integer.
        ASSERT_EQ(demo.getNumSamples(), juce::roundToInt(render::demoSeconds * rate));
        EXPECT_GE(render::demoSeconds, 3.0);
        // The peak over both channels and every sample must stay strictly under 1.0.
        EXPECT_LT(demo.getMagnitude(0, demo.getNumSamples()), 1.0f);

        // Something in each channel, in each second; and gaps where only the reverb would sound.
        for (int second = 0; second < 4; ++second)
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_GT(demo.getMagnitude(channel, juce::roundToInt(second * rate), juce::roundToInt(rate)), 0.1f)
                    << "second " << second << " channel " << channel;
        // The window from 1.5 s to 1.7 s, over both channels, must be near silence; the next check
        // does the same from 3.9 s to 4.0 s.
        EXPECT_LT(demo.getMagnitude(juce::roundToInt(1.5 * rate), juce::roundToInt(0.2 * rate)), 0.01f);
        EXPECT_LT(demo.getMagnitude(juce::roundToInt(3.9 * rate), juce::roundToInt(0.1 * rate)), 0.01f);

        // A second call must give bit-identical samples, so nothing in the demo may vary from one
        // call to the next.
        const auto again = render::makeDemoSignal(rate);
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_EQ(std::memcmp(demo.getReadPointer(channel), again.getReadPointer(channel),
                                  sizeof(float) * static_cast<size_t>(demo.getNumSamples())),
                      0);
    }
}

// The web page plays the demo straight from the JUCE-free generator: the renderer's
// buffer must hold exactly its samples.
TEST(DemoSignal, RendererBufferHoldsTheGeneratorsSamples)
{
    // 8000 Hz is added here, a rate the first test does not cover.
    for (const double rate : { 8000.0, 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        const auto demo = render::makeDemoSignal(rate);
        ASSERT_EQ(DemoSignal::length(rate), demo.getNumSamples());
        // Both vectors start filled with 1.0, so any sample that generate leaves unwritten shows
        // up as a mismatch.
        std::vector<float> left(static_cast<size_t>(demo.getNumSamples()), 1.0f), right(left);
        DemoSignal::generate(rate, left.data(), right.data());
        EXPECT_EQ(std::memcmp(left.data(), demo.getReadPointer(0), sizeof(float) * left.size()), 0);
        EXPECT_EQ(std::memcmp(right.data(), demo.getReadPointer(1), sizeof(float) * right.size()), 0);
    }
}
