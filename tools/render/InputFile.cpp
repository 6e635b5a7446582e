#include "InputFile.h"

#include "Arguments.h"
#include "RenderError.h"
#include "SndfileMessage.h"

#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace render
{
namespace
{
struct SndfileCloser
{
    void operator()(SNDFILE* handle) const { sf_close(handle); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

SndfileHandle openOrFail(const juce::File& file, SF_INFO& info)
{
    info = {};
    SndfileHandle handle(sf_open(file.getFullPathName().toRawUTF8(), SFM_READ, &info));
    if (handle == nullptr)
        failInput(file, "not an audio file the renderer can decode (" + sndfileMessage(nullptr) + ")");
    return handle;
}

// A chunk of the file's header as libsndfile found it: its size as the header
// gives it, and its content when asked for.
struct Chunk
{
    std::uint32_t size = 0;
    std::vector<unsigned char> data;
};

std::optional<Chunk> headerChunk(SNDFILE* handle, const char* id, bool withData)
{
    SF_CHUNK_INFO info = {};
    std::strncpy(info.id, id, sizeof(info.id) - 1);
    info.id_size = static_cast<unsigned>(std::strlen(id));
    auto* iterator = sf_get_chunk_iterator(handle, &info);
    if (iterator == nullptr || sf_get_chunk_size(iterator, &info) != SF_ERR_NO_ERROR)
        return std::nullopt;
    Chunk result{ info.datalen, {} };
    if (withData)
    {
        result.data.resize(info.datalen);
        info.data = result.data.data();
        if (sf_get_chunk_data(iterator, &info) != SF_ERR_NO_ERROR)
            return std::nullopt;
    }
    return result;
}

int bytesPerSample(int subtype)
{
    switch (subtype)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8:
        case SF_FORMAT_ULAW:
        case SF_FORMAT_ALAW:
            return 1;
        case SF_FORMAT_PCM_16:
            return 2;
        case SF_FORMAT_PCM_24:
            return 3;
        case SF_FORMAT_PCM_32:
        case SF_FORMAT_FLOAT:
            return 4;
        case SF_FORMAT_DOUBLE:
            return 8;
        default:
            return 0;
    }
}

// The frames the header promises, where libsndfile quietly shortens the length to
// what the file holds: WAV, RF64 and AIFF of fixed-size samples (the data chunk's
// size, AIFF's frame count). Nothing elsewhere: there the decoder finds a cut itself
// (FLAC, Ogg, MP3, compressed WAV), and a read that comes back short says so.
// endsInHeader when the header stops before the samples' chunk.
constexpr std::int64_t endsInHeader = -1;

std::optional<std::int64_t> promisedFrames(SNDFILE* handle, const SF_INFO& info)
{
    const int major = info.format & SF_FORMAT_TYPEMASK;
    const auto bytesPerFrame = std::int64_t{ bytesPerSample(info.format & SF_FORMAT_SUBMASK) } * info.channels;
    if (bytesPerFrame <= 0)
        return std::nullopt;

    if (major == SF_FORMAT_AIFF)
    {
        // COMM: channels (2 bytes), then the frame count, big-endian.
        const auto comm = headerChunk(handle, "COMM", true);
        if (!comm.has_value() || comm->data.size() < 6)
            return std::nullopt;
        // No sound chunk: the file ends inside its header.
        if (!headerChunk(handle, "SSND", false).has_value())
            return endsInHeader;
        return juce::ByteOrder::bigEndianInt(comm->data.data() + 2);
    }
    if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX || major == SF_FORMAT_RF64)
    {
        const auto data = headerChunk(handle, "data", false);
        if (!data.has_value())
            return endsInHeader;
        if (data->size != 0xffffffffu)
            return data->size / bytesPerFrame;
        // RF64 gives the real size in its ds64 chunk: RIFF size, then data size (64-bit).
        const auto ds64 = headerChunk(handle, "ds64", true);
        if (!ds64.has_value() || ds64->data.size() < 16)
            return std::nullopt;
        return static_cast<std::int64_t>(juce::ByteOrder::littleEndianInt64(ds64->data.data() + 8)) / bytesPerFrame;
    }
    return std::nullopt;
}

class SndfileSource final : public AudioSource
{
public:
    explicit SndfileSource(const juce::File& sourceFile)
        : file(sourceFile)
        , handle(openOrFail(file, info))
    {
    }

    int channels() const override { return info.channels; }
    double sampleRate() const override { return info.samplerate; }
    std::int64_t length() const override { return frames; }

    // After the channels and rate are known to be usable: how long it is.
    void checkLength()
    {
        frames = info.frames;
        // A stream whose length its header does not give (a FLAC encoder writing
        // to a pipe, an Ogg stream without its last page): count the frames.
        if (frames == SF_COUNT_MAX || frames < 0)
        {
            frames = countFrames();
            if (frames == 0)
                failInput(file, "holds no frames that can be decoded (the file is cut short or damaged)");
            return;
        }
        const auto promised = promisedFrames(handle.get(), info);
        if (promised == endsInHeader)
            failInput(file, "ends inside its header, before its samples");
        if (promised.has_value() && *promised > frames)
            failInput(file, shortfallText(frames, *promised));
        if (frames == 0 && headerWasCut())
            failInput(file, "ends inside its header, before its samples");
    }

    void read(float* const* destination, int count) override
    {
        const auto numChannels = static_cast<size_t>(info.channels);
        if (interleaved.size() < static_cast<size_t>(count) * numChannels)
            interleaved.resize(static_cast<size_t>(count) * numChannels);
        const auto got = sf_readf_float(handle.get(), interleaved.data(), count);
        if (sf_error(handle.get()) != SF_ERR_NO_ERROR)
            failInput(file, "cannot be decoded past frame " + juce::String(position + got) + " of the " +
                                juce::String(frames) + " frames its header promises (" + sndfileMessage(handle.get()) +
                                ")");
        if (got < count)
            failInput(file, shortfallText(position + got, frames));

        for (size_t channel = 0; channel < numChannels; ++channel)
        {
            const float* from = interleaved.data() + channel;
            float* to = destination[channel];
            for (int i = 0; i < count; ++i, from += numChannels)
                to[i] = *from;
        }
        position += count;
    }

private:
    // libsndfile's log of the header says so when the file ended while it read it
    // (a size field cut in two reads as 0).
    bool headerWasCut() const
    {
        char log[8192] = {};
        sf_command(handle.get(), SFC_GET_LOG_INFO, log, sizeof(log) - 1);
        return std::strstr(log, "returned short count") != nullptr;
    }

    std::int64_t countFrames()
    {
        std::vector<float> scratch(static_cast<size_t>(4096 * info.channels));
        std::int64_t counted = 0;
        for (sf_count_t got; (got = sf_readf_float(handle.get(), scratch.data(), 4096)) > 0;)
            counted += got;
        if (sf_error(handle.get()) != SF_ERR_NO_ERROR)
            failInput(file, "cannot be decoded past frame " + juce::String(counted) + " (" +
                                sndfileMessage(handle.get()) + ")");
        // Back to the start; where the decoder cannot seek, open the file again.
        if (sf_seek(handle.get(), 0, SEEK_SET) != 0)
            handle = openOrFail(file, info);
        return counted;
    }

    juce::File file;
    SF_INFO info = {};
    SndfileHandle handle;
    std::int64_t frames = 0;
    std::int64_t position = 0;
    std::vector<float> interleaved;
};
} // namespace

void failInput(const juce::File& file, const juce::String& reason)
{
    throw RenderError(("input " + file.getFullPathName() + ": " + reason).toStdString());
}

juce::String shortfallText(std::int64_t held, std::int64_t promised)
{
    return "holds " + juce::String(held) + " of the " + juce::String(promised) +
           " frames its header promises (the file is cut short or damaged)";
}

std::unique_ptr<AudioSource> openAudioFile(const juce::File& file)
{
    if (file.isDirectory())
        failInput(file, "is a directory");
    if (!file.existsAsFile())
        failInput(file, "no such file");
    if (juce::FileInputStream stream(file); stream.failedToOpen())
        failInput(file, "cannot be read (" + stream.getStatus().getErrorMessage() + ")");

    auto source = std::make_unique<SndfileSource>(file);
    const int channels = source->channels();
    if (channels != 1 && channels != 2)
        failInput(file, juce::String(channels) + " channels; only mono and stereo are supported");
    const double rate = source->sampleRate();
    if (!std::isfinite(rate) || rate <= 0.0)
        failInput(file, "no valid sample rate in the header");
    if (rate < minSampleRate || rate > maxSampleRate)
        failInput(file, "sample rate " +
                            (rate == std::floor(rate) ? juce::String(static_cast<juce::int64>(rate))
                                                      : juce::String(rate, 3)) +
                            " Hz is outside the " + juce::String(minSampleRate) + " to " + juce::String(maxSampleRate) +
                            " Hz the renderer takes");
    source->checkLength();
    return source;
}
} // namespace render
