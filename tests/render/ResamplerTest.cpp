/*
 * Exercises render::resample and render::resampled by checking channel count and output length
 * across rate pairs, pitch and phase against a sine computed at the new rate, removal of content
 * the lower rate cannot hold, bit-identical results when reading in uneven chunks, and rounding of
 * lengths to the nearest frame. The local sine helper builds both the inputs and the expected
 * outputs, so the two can be compared sample by sample.
 */
#include "Resampler.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Amplitude 0.5, phase zero at sample 0, and the same signal on every channel, so a reference at
// the target rate can be compared sample for sample.
juce::AudioBuffer<float> sine(double frequency, double rate, int length, int channels = 1)
{
    juce::AudioBuffer<float> buffer(channels, length);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample(
                channel, i,
                static_cast<float>(0.5 * std::sin(juce::MathConstants<double>::twoPi * frequency * i / rate)));
    return buffer;
}
} // namespace

TEST(Resampler, KeepsLengthPitchAndTimingAcrossRates)
{
    const std::pair<double, double> cases[] = {
        { 44100.0, 48000.0 }, { 48000.0, 44100.0 },  { 48000.0, 96000.0 },
        { 96000.0, 48000.0 }, { 22050.0, 192000.0 }, { 48000.0, 48000.0 },
    };
    for (const auto& [from, to] : cases)
    {
        SCOPED_TRACE(juce::String(from) + " -> " + juce::String(to));
        // Half a second at the source rate; for 44100 -> 48000 that is 22050 frames, so the
        // expected output is roundToInt(22050 * 48000 / 44100) = 24000.
        const int length = juce::roundToInt(from * 0.5);
        const auto output = render::resample(sine(1000.0, from, length, 2), from, to);
        ASSERT_EQ(output.getNumChannels(), 2);
        ASSERT_EQ(output.getNumSamples(), juce::roundToInt(length * to / from));

        // Away from the edges, the same sine at the new rate, in phase and at full
        // level: a sample late would be off by up to 0.07, a 0.1 dB loss by 0.006.
        const auto expected = sine(1000.0, to, output.getNumSamples());
        float worst = 0.0f;
        // Only 0.05 s to 0.45 s of output is compared, which keeps clear of filter settling at
        // both ends; at 48000 that is samples 2400 to 21599.
        for (int i = juce::roundToInt(0.05 * to); i < juce::roundToInt(0.45 * to); ++i)
            for (int channel = 0; channel < 2; ++channel)
                worst = std::max(worst, std::abs(output.getSample(channel, i) - expected.getSample(0, i)));
        EXPECT_LT(worst, 1e-4f);
    }
}

TEST(Resampler, GoingDownRemovesWhatTheNewRateCannotHold)
{
    // 30 kHz does not fit under 24 kHz; without the low-pass it would fold back to 18 kHz at full level.
    const auto output = render::resample(sine(30000.0, 96000.0, 48000), 96000.0, 48000.0);
    EXPECT_LT(testing_support::rms(output, 2400, 19200), 0.01);

    const auto kept = render::resample(sine(15000.0, 96000.0, 48000), 96000.0, 48000.0);
    // 0.5 / sqrt(2), about 0.354, is the RMS of a sine of amplitude 0.5, so a 15 kHz tone below
    // the new 24 kHz limit must come through at full level.
    EXPECT_NEAR(testing_support::rms(kept, 2400, 19200), 0.5 / std::sqrt(2.0), 0.005);
}

TEST(Resampler, StreamingInPiecesGivesWhatOneReadGives)
{
    // The renderer reads a chunk at a time; the result may not depend on the pieces.
    const auto input = sine(997.0, 44100.0, 30000, 2);
    const auto whole = render::resample(input, 44100.0, 48000.0);

    const auto source = render::resampled(std::make_unique<render::BufferSource>(input, 44100.0), 48000.0);
    ASSERT_EQ(source->length(), whole.getNumSamples());
    EXPECT_EQ(source->sampleRate(), 48000.0);
    juce::AudioBuffer<float> pieces(2, whole.getNumSamples());
    // Chunk sizes run 1, 3, 7, 15, 31 and so on, so the reads split the stream at many different
    // points; the last chunk is cut to what remains.
    for (int done = 0, step = 1; done < pieces.getNumSamples(); step = step * 2 + 1)
    {
        const int count = std::min(step, pieces.getNumSamples() - done);
        // The pointers are offset by done, so each read lands right after the previous one.
        float* channels[2] = { pieces.getWritePointer(0, done), pieces.getWritePointer(1, done) };
        source->read(channels, count);
        done += count;
    }
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < whole.getNumSamples(); ++i)
            ASSERT_EQ(pieces.getSample(channel, i), whole.getSample(channel, i)) << channel << ":" << i;
}

TEST(Resampler, LengthsRoundToTheNearestFrame)
{
    // Each case is input length, source rate, target rate and expected length; for example 7
    // frames at 48000 -> 8000 gives 1.17 -> 1, 9 frames gives 1.5 -> 2, 3 frames at 96000 -> 44100
    // gives 1.38 -> 1, and 0 frames stays 0.
    const std::tuple<int, double, double, int> cases[] = {
        { 1, 44100.0, 48000.0, 1 }, { 0, 44100.0, 48000.0, 0 },       { 441, 44100.0, 48000.0, 480 },
        { 7, 48000.0, 8000.0, 1 },  { 9, 48000.0, 8000.0, 2 },        { 100, 8000.0, 384000.0, 4800 },
        { 3, 96000.0, 44100.0, 1 }, { 1000, 22050.0, 22050.0, 1000 },
    };
    for (const auto& [length, from, to, expected] : cases)
    {
        SCOPED_TRACE(juce::String(length) + " frames, " + juce::String(from) + " -> " + juce::String(to));
        EXPECT_EQ(render::resample(sine(440.0, from, length), from, to).getNumSamples(), expected);
    }
}
