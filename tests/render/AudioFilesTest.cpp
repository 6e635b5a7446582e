#include "AudioFiles.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using testing_support::errorFrom;

juce::AudioBuffer<float> noise(int channels, int length)
{
    juce::AudioBuffer<float> signal(channels, length);
    juce::Random random(7);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            signal.setSample(channel, i, 1.8f * random.nextFloat() - 0.9f);
    return signal;
}

// Within one step of the integer format (JUCE scales by 2^(bits-1) - 1 on writing
// and by 2^(bits-1) on reading); exact for float.
void expectSameSamples(const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, int bits)
{
    ASSERT_EQ(actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ(actual.getNumSamples(), expected.getNumSamples());
    const float step = bits == 32 ? 0.0f : std::ldexp(1.0f, 1 - bits);
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR(actual.getSample(channel, i), expected.getSample(channel, i), step) << channel << ":" << i;
}
} // namespace

TEST(AudioFiles, ReadsWavAiffAndFlacInMonoAndStereo)
{
    const testing_support::TemporaryDirectory directory;
    const std::tuple<const char*, int, int, double> cases[] = {
        { "wav", 1, 16, 44100.0 },  { "wav", 2, 24, 48000.0 },  { "aiff", 1, 24, 96000.0 },
        { "aiff", 2, 16, 22050.0 }, { "flac", 1, 16, 48000.0 }, { "flac", 2, 24, 44100.0 },
    };
    for (const auto& [format, channels, bits, rate] : cases)
    {
        SCOPED_TRACE(juce::String(format) + " " + juce::String(channels) + "ch " + juce::String(bits) + " bit");
        const auto file = directory.file("in." + juce::String(format));
        const auto signal = noise(channels, 1000);
        testing_support::writeAudio(file, signal, rate, bits, format);

        const auto audio = render::readAudioFile(file);
        EXPECT_EQ(audio.sampleRate, rate);
        expectSameSamples(audio.samples, signal, bits);
    }
}

TEST(AudioFiles, UnusableInputsAreNamedWithTheProblem)
{
    const testing_support::TemporaryDirectory directory;
    const auto text = directory.file("notes.wav");
    ASSERT_TRUE(text.replaceWithText("not audio at all"));
    const auto empty = directory.file("empty.flac");
    ASSERT_TRUE(empty.create());
    const auto surround = directory.file("surround.wav");
    testing_support::writeAudio(surround, noise(3, 100), 48000.0, 16);

    const std::pair<juce::File, const char*> cases[] = {
        { directory.file("missing.wav"), "no such file" },
        { directory.path(), "is a directory" },
        { text, "not a WAV, AIFF or FLAC file, or damaged" },
        { empty, "not a WAV, AIFF or FLAC file, or damaged" },
        { surround, "3 channels; only mono and stereo are supported" },
    };
    for (const auto& [file, reason] : cases)
    {
        SCOPED_TRACE(file.getFileName());
        EXPECT_EQ(errorFrom([&] { render::readAudioFile(file); }),
                  ("input " + file.getFullPathName() + ": " + reason).toStdString());
    }
}

TEST(AudioFiles, WritesWavInEachSampleFormat)
{
    const testing_support::TemporaryDirectory directory;
    const auto signal = noise(2, 500);
    const auto file = directory.file("out.wav");
    ASSERT_TRUE(file.replaceWithText(juce::String::repeatedString("previous content ", 10000)));

    for (const int bits : { 16, 24, 32 })
    {
        SCOPED_TRACE(bits);
        render::writeWavFile(file, signal, 44100.0, bits);
        const auto wav = testing_support::readAudio(file);
        EXPECT_EQ(wav.sampleRate, 44100.0);
        EXPECT_EQ(wav.bits, bits);
        EXPECT_EQ(wav.floatingPoint, bits == 32);
        expectSameSamples(wav.samples, signal, bits);
    }
    EXPECT_EQ(render::sampleFormatName(32), "32-bit float");
    EXPECT_EQ(render::sampleFormatName(16), "16-bit");
}
