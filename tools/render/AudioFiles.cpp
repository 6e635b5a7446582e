/*
 * Reads a whole mono or stereo audio file into memory through JUCE's basic formats, and writes a
 * float buffer out as a WAV file. Each function throws RenderError with the path and a one-line
 * reason. The reader checks the path, the channel count, the rate and the length before it
 * allocates a buffer. The writer replaces the file's old content and then checks the file's size,
 * because closing the writer reports no error.
 */
#include "AudioFiles.h"

#include "RenderError.h"

#include <limits>
#include <memory>

namespace render
{
Audio readAudioFile(const juce::File& file)
{
    // Because the lambda throws, each check below ends the read, and messages read "input PATH:
    // reason".
    const auto fail = [&](const juce::String& reason)
    { throw RenderError(("input " + file.getFullPathName() + ": " + reason).toStdString()); };

    if (file.isDirectory())
        fail("is a directory");
    if (!file.existsAsFile())
        fail("no such file");
    // Opening a stream first tells an unreadable file apart from an unrecognised one;
    // createReaderFor returns null for both.
    if (juce::FileInputStream stream(file); stream.failedToOpen())
        fail("cannot be read (" + stream.getStatus().getErrorMessage() + ")");

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        fail("not a WAV, AIFF or FLAC file, or damaged");

    const auto channels = static_cast<int>(reader->numChannels);
    if (channels != 1 && channels != 2)
        fail(juce::String(channels) + " channels; only mono and stereo are supported");
    if (reader->sampleRate <= 0.0)
        fail("no valid sample rate in the header");
    // AudioBuffer counts samples in an int, so a longer file cannot be held.
    if (reader->lengthInSamples > std::numeric_limits<int>::max())
        fail("too long");

    const auto length = static_cast<int>(reader->lengthInSamples);
    Audio audio{ juce::AudioBuffer<float>(channels, length), reader->sampleRate };
    // The two trues take the reader's left and right channels into the buffer.
    if (!reader->read(&audio.samples, 0, length, 0, true, true))
        fail("the samples cannot be read");
    return audio;
}

void writeWavFile(const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate, int bits)
{
    const auto fail = [&](const juce::String& reason)
    { throw RenderError(("cannot write " + file.getFullPathName() + ": " + reason).toStdString()); };

    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (stream->failedToOpen())
        fail(stream->getStatus().getErrorMessage());
    // A FileOutputStream on an existing file appends, so rewinding and truncating stops a longer
    // old file from leaving bytes past the new end.
    stream->setPosition(0);
    stream->truncate();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        stream.get(), sampleRate, static_cast<unsigned int>(samples.getNumChannels()), bits, {}, 0));
    if (writer == nullptr)
        fail("WAV cannot hold " + juce::String(samples.getNumChannels()) + " channels of " + sampleFormatName(bits) +
             " at " + juce::String(sampleRate) + " Hz");
    // Release only after the null check: if createWriterFor fails, the unique_ptr still deletes
    // the stream.
    stream.release(); // the writer owns it now

    if (!writer->writeFromAudioSampleBuffer(samples, 0, samples.getNumSamples()) || !writer->flush())
        fail("write error");
    writer.reset(); // completes the header

    // The writer reports no error on close: check that the whole file arrived.
    if (file.getSize() < static_cast<juce::int64>(samples.getNumSamples()) * samples.getNumChannels() * bits / 8)
        fail("the file is incomplete (disk full?)");
}

juce::String sampleFormatName(int bits)
{
    // Only 32 is named as float, so 16 gives "16-bit" and 24 gives "24-bit".
    return bits == 32 ? "32-bit float" : juce::String(bits) + "-bit";
}
} // namespace render
