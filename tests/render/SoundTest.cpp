// What a user hears from brackwind-render on the built bundle: a sine rendered from
// a fresh start keeps its pitch, and a mono file keeps its reverb whatever the
// variation (and sounds exactly as the left of the same signal in stereo).

#include "../support/SignalLevel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{

// Every written WAV uses this rate, and toneDb also uses it to turn seconds of rendered output
// into sample counts.
constexpr double rate = 48000.0;

// A fresh temp directory for each test, created on construction and deleted with its contents on
// destruction; copying is disabled so that only one object ever removes it.
class Scratch
{
public:
    Scratch()
        : directory(juce::File::getSpecialLocation(juce::File::tempDirectory)
                        .getNonexistentChildFile("brackwind-sound-test", ""))
    {
        directory.createDirectory();
    }
    ~Scratch() { directory.deleteRecursively(); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    juce::File file(const juce::String& name) const { return directory.getChildFile(name); }

private:
    juce::File directory;
};

void writeWav(const juce::File& file, const std::vector<float>& signal, int channels)
{
    juce::AudioBuffer<float> buffer(channels, static_cast<int>(signal.size()));
    for (int ch = 0; ch < channels; ++ch)
        buffer.copyFrom(ch, 0, signal.data(), static_cast<int>(signal.size()));
    // Deleted first because a JUCE FileOutputStream appends to an existing file instead of
    // replacing it.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream>(file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, static_cast<unsigned int>(channels), 32, {}, 0));
    ASSERT_NE(writer, nullptr);
    // Ownership passes only once the writer exists, so when creation fails the unique_ptr still
    // frees the stream.
    stream.release(); // the writer owns it now
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()));
}

// Channel 0 of a rendered file.
std::vector<float> readChannel0(const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    // A missing or unreadable output yields an empty vector, which the callers' size assertions
    // then report.
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    return { buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples() };
}

std::string quoted(const juce::String& text)
{
    // Shell single quoting, where each ' becomes '\'' (close, escaped quote, reopen); for example
    // it's becomes 'it'\''s', so paths and options with spaces pass as one argument.
    return "'" + text.replace("'", "'\\''").toStdString() + "'";
}

// Renders in through the bundle with the given options; returns channel 0 of the result.
std::vector<float> render(const Scratch& scratch, const juce::File& in, const juce::StringArray& options)
{
    const auto out = scratch.file("out.wav");
    // Removed first so that a render that writes nothing cannot leave an earlier result to be
    // read.
    out.deleteFile();
    std::string command = quoted(BRACKWIND_RENDER_PROGRAM) + " " + quoted(in.getFullPathName()) + " " +
                          quoted(out.getFullPathName()) + " --plugin " + quoted(BRACKWIND_VST3_BUNDLE);
    for (const auto& option : options)
        command += " " + quoted(option);
    // Stdout is discarded, stderr is kept in a scratch file for the failure message, and stdin
    // comes from /dev/null so the program can never wait on input.
    command += " >/dev/null 2>" + quoted(scratch.file("stderr").getFullPathName()) + " </dev/null";
    const int status = std::system(command.c_str());
    // WIFEXITED is false when the program dies from a signal; as a non-fatal check, the test still
    // goes on to read whatever output exists.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n"
                                                               << scratch.file("stderr").loadFileAsString();
    return readChannel0(out);
}

double toneDb(const std::vector<float>& x, double fromSeconds, double seconds, double f)
{
    // Seconds become samples at rate: 1.25 s starts at sample 60000 and 0.5 s spans 24000 samples.
    // Callers first assert the output is at least as long as the input, which keeps every window
    // inside it.
    const auto begin = static_cast<std::size_t>(fromSeconds * rate);
    return brackwind::level::toneDb(x.data() + begin, static_cast<std::size_t>(seconds * rate), f, rate);
}

TEST(RenderedSound, SineFromAFreshStartKeepsItsPitch)
{
    const Scratch scratch;
    std::vector<float> sine(static_cast<std::size_t>(3.0 * rate));
    for (std::size_t n = 0; n < sine.size(); ++n)
        sine[n] = brackwind::level::sine(440.0, rate, n);
    const auto in = scratch.file("sine.wav");
    // Stereo, with the same sine on both channels.
    writeWav(in, sine, 2);

    const auto out =
        render(scratch, in, { "--dry-wet", "1", "--feedback", "0.5", "--comb-time", "0.05", "--variation", "0" });
    ASSERT_GE(out.size(), sine.size());
    // Measured from 1.25 s to 1.75 s, well into the render; 880 Hz and 220 Hz are an octave above
    // and below 440 Hz.
    const double octaveUp = toneDb(out, 1.25, 0.5, 880.0);
    const double octaveDown = toneDb(out, 1.25, 0.5, 220.0);
    const double fundamental = toneDb(out, 1.25, 0.5, 440.0);
    std::cout << "440 Hz sine, 1.25 to 1.75 s: 440 Hz at " << fundamental << " dB, 880 Hz at " << octaveUp
              << " dB, 220 Hz at " << octaveDown << " dB\n";
    EXPECT_GT(fundamental, -30.0);
    // The fundamental must be audible (above -30 dB), and any octave shift must sit more than 50
    // dB below it.
    EXPECT_LT(octaveUp, fundamental - 50.0);
    EXPECT_LT(octaveDown, fundamental - 50.0);
    // The octave above is checked in every half-second window from 0 s to 2.5 s, including the
    // very start of the render.
    for (double from : { 0.0, 0.5, 1.0, 1.5, 2.0 })
        EXPECT_LT(toneDb(out, from, 0.5, 880.0), fundamental - 50.0) << "from " << from << " s";
}

TEST(RenderedSound, MonoKeepsItsWetLevelAndEqualsTheLeftOfStereo)
{
    const Scratch scratch;
    // One second of seeded noise, written once as mono and once as stereo from the same samples.
    const auto burst = brackwind::level::noise(static_cast<std::size_t>(rate), 3);
    const auto monoIn = scratch.file("mono.wav");
    const auto stereoIn = scratch.file("stereo.wav");
    writeWav(monoIn, burst, 1);
    writeWav(stereoIn, burst, 2);

    std::vector<double> levels;
    // Both inputs are rendered for each variation; render reuses out.wav, so each result is read
    // back before the next render replaces it.
    for (const char* variation : { "0", "1" })
    {
        const juce::StringArray options{ "--dry-wet",  "1",   "--comb-time", "0.05",
                                         "--feedback", "0.7", "--variation", variation };
        const auto mono = render(scratch, monoIn, options);
        const auto stereoLeft = render(scratch, stereoIn, options);
        ASSERT_EQ(mono.size(), stereoLeft.size());
        ASSERT_GE(mono.size(), burst.size());
        for (std::size_t i = 0; i < mono.size(); ++i)
            ASSERT_EQ(mono[i], stereoLeft[i]) << "variation " << variation << ", sample " << i;
        // Level over the first burst.size() samples, the first second of output.
        levels.push_back(brackwind::level::rmsDb(mono.data(), burst.size()));
        std::cout << "mono noise burst, variation " << variation << ": wet RMS " << levels.back() << " dB\n";
    }
    EXPECT_GT(levels[0], -40.0);
    // Switching variation may change the wet level by at most 1 dB.
    EXPECT_NEAR(levels[1], levels[0], 1.0);
}

} // namespace
