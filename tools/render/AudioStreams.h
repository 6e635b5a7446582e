#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>

namespace render
{
// Audio pulled a chunk at a time: a file being decoded, a resampler, the demo.
// Channels are separate float arrays (as the plug-in takes them).
class AudioSource
{
public:
    virtual ~AudioSource() = default;

    virtual int channels() const = 0;
    virtual double sampleRate() const = 0;
    // Frames the source gives in all, known before the first read.
    virtual std::int64_t length() const = 0;

    // Fills frames [0, count) of each of channels() arrays with the next count
    // frames; never asked for more than what remains. Throws RenderError.
    virtual void read(float* const* destination, int count) = 0;
};

// Audio pushed a chunk at a time: a file being encoded.
class AudioSink
{
public:
    virtual ~AudioSink() = default;

    // Takes count frames from each channel's array. Throws RenderError.
    virtual void write(const float* const* source, int count) = 0;
    // Completes the output (headers, buffers); nothing is written after. Throws RenderError.
    virtual void finish() = 0;
};

// A source over samples held in memory (the demo signal, tests).
class BufferSource final : public AudioSource
{
public:
    BufferSource(juce::AudioBuffer<float> samples, double sampleRate)
        : buffer(std::move(samples))
        , rate(sampleRate)
    {
    }

    int channels() const override { return buffer.getNumChannels(); }
    double sampleRate() const override { return rate; }
    std::int64_t length() const override { return buffer.getNumSamples(); }

    void read(float* const* destination, int count) override
    {
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::copy(destination[channel], buffer.getReadPointer(channel, position), count);
        position += count;
    }

private:
    juce::AudioBuffer<float> buffer;
    double rate;
    int position = 0;
};

// A sink that keeps everything in memory (tests, small conversions).
class BufferSink final : public AudioSink
{
public:
    explicit BufferSink(int channels)
        : buffer(channels, 0)
    {
    }

    void write(const float* const* source, int count) override
    {
        if (used + count > buffer.getNumSamples()) // doubling keeps many small writes linear
            buffer.setSize(buffer.getNumChannels(), std::max(used + count, 2 * buffer.getNumSamples()), true);
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            buffer.copyFrom(channel, used, source[channel], count);
        used += count;
    }

    void finish() override { buffer.setSize(buffer.getNumChannels(), used, true); }

    // Everything written, once finish() has been called.
    juce::AudioBuffer<float>& samples() { return buffer; }

private:
    juce::AudioBuffer<float> buffer;
    int used = 0;
};
} // namespace render
