// The built brackwind-render as a process: what it costs in memory, and how it
// stops when asked to.

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace
{
using testing_support::RendererProcess;

// minutes of stereo 16-bit noise at 8 kHz: small files, quick to render, long in frames
void writeLongInput(const juce::File& file, int minutes)
{
    // At 8 kHz one minute is 480000 frames per channel, so ten minutes are 4.8 million.
    constexpr double rate = 8000.0;
    juce::AudioBuffer<float> minute(2, 60 * 8000);
    // The fixed seed gives the same noise on every run, kept within ±0.25 by the scaling below.
    juce::Random random(3);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < minute.getNumSamples(); ++i)
            minute.setSample(channel, i, 0.5f * random.nextFloat() - 0.25f);

    // The old file is removed so that the new stream starts empty instead of appending to it.
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE(stream, nullptr);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), rate, 2, 16, {}, 0));
    ASSERT_NE(writer, nullptr);
    // The writer owns the stream only once it has been created, so the pointer is released only
    // after that check. If creation fails, the unique_ptr still frees the stream.
    stream.release();
    for (int i = 0; i < minutes; ++i)
        ASSERT_TRUE(writer->writeFromAudioSampleBuffer(minute, 0, minute.getNumSamples()));
}

std::int64_t frameCount(const juce::File& file)
{
    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(file.createInputStream().release(), true));
    return reader != nullptr ? reader->lengthInSamples : -1;
}

juce::Array<juce::File> temporariesIn(const juce::File& directory)
{
    // The renderer's temporaries are found by the name pattern alone, in this directory only and
    // not below it.
    return directory.findChildFiles(juce::File::findFiles, false, "*.tmp-*");
}
} // namespace

TEST(RendererProcess, PeakMemoryDoesNotGrowWithTheInputsLength)
{
    const testing_support::TemporaryDirectory directory;
    long peak[2] = {};
    const int minutes[2] = { 1, 10 };
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(testing::Message() << minutes[i] << " minutes");
        const auto input = directory.file("in.wav");
        writeLongInput(input, minutes[i]);
        RendererProcess process({ "--plugin", BRACKWIND_VST3_BUNDLE, input.getFullPathName(),
                                  directory.file("out.wav").getFullPathName(), "--tail", "0", "--bits", "16" });
        const auto ending = process.wait();
        ASSERT_TRUE(ending.exited);
        ASSERT_EQ(ending.exitCode, 0);
        ASSERT_EQ(frameCount(directory.file("out.wav")), frameCount(input));
        // ru_maxrss of the finished child, in kilobytes on Linux.
        peak[i] = ending.peakKilobytes;
    }
    // Holding the ten minutes would take 150 MB more (the samples as floats, in and out).
    RecordProperty("peak_kib_1_minute", static_cast<int>(peak[0]));
    RecordProperty("peak_kib_10_minutes", static_cast<int>(peak[1]));
    // 8 * 1024 KiB is 8 MiB: the most that nine more minutes of input may add to the peak.
    EXPECT_LT(peak[1] - peak[0], 8 * 1024) << peak[0] << " KiB, then " << peak[1] << " KiB";
    // A bound on the whole peak as well, at 64 MiB.
    EXPECT_LT(peak[1], 64 * 1024) << "KiB";
}

TEST(RendererProcess, SigintAndSigtermStopTheRenderAndLeaveTheOutputAsItWas)
{
    const testing_support::TemporaryDirectory directory;
    const auto input = directory.file("in.wav");
    // Half a second of 24-bit input at 48 kHz.
    testing_support::writeAudio(input, testing_support::testSignal(2, 24000, 48000.0), 48000.0, 24);
    const auto output = directory.file("out.wav");
    const juce::String precious = "an earlier render, not to be lost";

    // The expected codes are 128 plus the signal number: 2 for SIGINT and 15 for SIGTERM.
    for (const auto& [signalNumber, exitCode] : { std::pair{ SIGINT, 130 }, std::pair{ SIGTERM, 143 } })
    {
        SCOPED_TRACE(signalNumber);
        // Written again each round, so the comparison at the end shows that the interrupted render
        // did not replace or truncate it.
        ASSERT_TRUE(output.replaceWithText(precious));
        // An hour of tail: the render is still running whenever the signal comes.
        RendererProcess process(
            { "--plugin", BRACKWIND_VST3_BUNDLE, input.getFullPathName(), output.getFullPathName(), "--tail", "3600" });

        // Under way: its temporary file is growing.
        bool started = false;
        // Polls every 50 ms for up to 1200 tries, about a minute. It waits for exactly one
        // temporary that has passed 1 MiB (1 << 20 bytes).
        for (int tries = 0; tries < 1200 && !started; ++tries)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const auto temporaries = temporariesIn(directory.path());
            started = temporaries.size() == 1 && temporaries[0].getSize() > (1 << 20);
        }
        ASSERT_TRUE(started) << "the render did not get going";

        process.signal(signalNumber);
        const auto ending = process.wait();
        EXPECT_TRUE(ending.exited);
        EXPECT_EQ(ending.exitCode, exitCode);
        // The interrupted render must remove its temporary as well as leave the old output.
        EXPECT_TRUE(temporariesIn(directory.path()).isEmpty());
        EXPECT_EQ(output.loadFileAsString(), precious);
    }
}
