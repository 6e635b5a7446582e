#pragma once

#include "RenderError.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>

namespace testing_support
{
// A fresh directory under the system's temporary folder, removed with its content.
class TemporaryDirectory
{
public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    juce::File file(const juce::String& name) const { return directory.getChildFile(name); }
    const juce::File& path() const { return directory; }

private:
    juce::File directory;
};

struct WavFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bits = 0;
    bool floatingPoint = false;
};

// Reads any file JUCE's basic formats know (WAV, AIFF, FLAC, Ogg Vorbis): a reader
// other than the renderer's. Fails the test if it cannot.
WavFile readAudio(const juce::File& file);

// Reads a file through the renderer's own reader (libsndfile): for what JUCE does
// not read (Opus, MP3). Fails the test if it cannot.
WavFile decodeAudio(const juce::File& file);

// Writes samples with libsndfile in its format (SF_FORMAT_* major | subtype):
// fixtures in the formats and encodings JUCE does not write.
void writeWithSndfile(const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int format);

// Signal to noise of actual against expected over expected's length, in dB.
double signalToNoise(const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected);

// Writes samples in one of JUCE's formats ("wav", "aiff", "flac").
void writeAudio(const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bits,
                const juce::String& format = "wav");

// Writes to a copy of the WAV file from, with size bytes of value at offset in its
// fmt chunk (counted from the chunk's ID: 8 is the format tag, 12 the rate).
void patchWavFmt(const juce::File& from, const juce::File& to, int offset, const void* value, int size);

// Noise bursts over a sine: broadband, with silences, different in each channel.
juce::AudioBuffer<float> testSignal(int channels, int length, double sampleRate);

double rms(const juce::AudioBuffer<float>& buffer, int start, int length);

// The message of the RenderError that function throws, or "(no error)".
template <typename Function>
std::string errorFrom(Function&& function)
{
    try
    {
        function();
    }
    catch (const render::RenderError& error)
    {
        return error.what();
    }
    return "(no error)";
}

struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the built brackwind-render with these arguments, with a home of its own (an
// empty temporary folder), so that nothing installed for the user is found.
RunResult runRenderer(const juce::StringArray& arguments);

// The built brackwind-render started in the background with a home of its own,
// its output thrown away.
class RendererProcess
{
public:
    explicit RendererProcess(const juce::StringArray& arguments);
    ~RendererProcess(); // kills it if it still runs

    void signal(int signalNumber) const;
    struct Ending
    {
        bool exited = false;
        int exitCode = -1;      // if exited
        long peakKilobytes = 0; // the largest resident set it had
    };
    // Waits for it to end.
    Ending wait();

private:
    int pid = -1;
    TemporaryDirectory home;
};
} // namespace testing_support
