/*
 * Wraps an audio source so that reading it gives the input converted to another sample rate by
 * libsoxr, pulling input in chunks only as the converter uses it up. The constructor fixes the
 * output length from the input's length and the two rates, and it creates a single-threaded float
 * converter. read alternates between refilling a pending buffer from the input and handing what is
 * left of that buffer to libsoxr, until the requested frames are made. Once the input and the
 * converter's filter are both used up, the rest of the request is filled with silence. resample
 * runs the same path over a buffer in one read.
 */
#include "Resampler.h"

#include "RenderError.h"

#include <soxr.h>

#include <cmath>

namespace render
{
namespace
{
class ResamplingSource final : public AudioSource
{
public:
    ResamplingSource(std::unique_ptr<AudioSource> inputToUse, double toRate)
        : input(std::move(inputToUse))
        , rate(toRate)
        , total(std::llround(static_cast<double>(input->length()) * toRate / input->sampleRate()))
        , inputLeft(input->length())
        , pending(input->channels(), inputChunk)
    {
        const auto io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
        const auto quality = soxr_quality_spec(SOXR_VHQ, SOXR_LINEAR_PHASE);
        const auto runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        resampler = soxr_create(input->sampleRate(), toRate, static_cast<unsigned>(input->channels()), &error, &io,
                                &quality, &runtime);
        if (resampler == nullptr || error != nullptr)
            throw RenderError(std::string("the resampler cannot be set up: ") + (error != nullptr ? error : "?"));
    }

    ~ResamplingSource() override { soxr_delete(resampler); }

    int channels() const override { return input->channels(); }
    double sampleRate() const override { return rate; }
    std::int64_t length() const override { return total; }

    void read(float* const* destination, int count) override
    {
        const int numChannels = channels();
        int done = 0;
        // Loops because one soxr_process call may take input without producing all the requested
        // output.
        while (done < count)
        {
            // Refills only when libsoxr has taken every pending frame, so no input is skipped or
            // read twice.
            if (pendingStart == pendingEnd && inputLeft > 0)
                refill();

            const float* in[2] = {};
            float* out[2] = {};
            for (int channel = 0; channel < numChannels; ++channel)
            {
                in[channel] = pending.getReadPointer(channel, pendingStart);
                out[channel] = destination[channel] + done;
            }
            const bool ended = pendingStart == pendingEnd && inputLeft == 0;
            size_t used = 0, made = 0;
            // A null input tells libsoxr that the input has ended and lets it empty its filter.
            const auto error =
                soxr_process(resampler, ended ? nullptr : in, static_cast<size_t>(pendingEnd - pendingStart), &used,
                             out, static_cast<size_t>(count - done), &made);
            if (error != nullptr)
                throw RenderError(std::string("resampling failed: ") + error);
            pendingStart += static_cast<int>(used);
            done += static_cast<int>(made);

            if (ended && made == 0)
            {
                // The filter is empty: the rounding of the length may ask for a frame more.
                for (int channel = 0; channel < numChannels; ++channel)
                    juce::FloatVectorOperations::clear(destination[channel] + done, count - done);
                done = count;
            }
        }
    }

private:
    static constexpr int inputChunk = 8192;

    void refill()
    {
        // The last chunk is shorter: with 10000 input frames left, the reads are 8192 and then
        // 1808.
        const int count = static_cast<int>(std::min<std::int64_t>(inputChunk, inputLeft));
        input->read(pending.getArrayOfWritePointers(), count);
        inputLeft -= count;
        pendingStart = 0;
        pendingEnd = count;
    }

    std::unique_ptr<AudioSource> input;
    double rate;
    std::int64_t total;
    std::int64_t inputLeft;
    juce::AudioBuffer<float> pending;
    int pendingStart = 0;
    int pendingEnd = 0;
    soxr_t resampler = nullptr;
};
} // namespace

std::unique_ptr<AudioSource> resampled(std::unique_ptr<AudioSource> input, double toRate)
{
    return std::make_unique<ResamplingSource>(std::move(input), toRate);
}

juce::AudioBuffer<float> resample(const juce::AudioBuffer<float>& input, double fromRate, double toRate)
{
    const auto source = resampled(std::make_unique<BufferSource>(input, fromRate), toRate);
    // Sized from the source's rounded length, so one read fills it; any frames past the filter's
    // end come out as silence.
    juce::AudioBuffer<float> output(input.getNumChannels(), static_cast<int>(source->length()));
    source->read(output.getArrayOfWritePointers(), output.getNumSamples());
    return output;
}
} // namespace render
