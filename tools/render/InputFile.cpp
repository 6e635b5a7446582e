#include "InputFile.h"

#include "Arguments.h"
#include "RenderError.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstring>

namespace render
{
namespace
{
// A file stream that remembers where the reader last asked to be and whether a
// read came back short: JUCE's WAV and AIFF readers seek to the start of the
// requested samples, and fill what the file does not hold with silence.
class WatchedFileStream final : public juce::InputStream
{
public:
    explicit WatchedFileStream(const juce::File& file)
        : stream(file)
    {
    }

    bool failedToOpen() const { return stream.failedToOpen(); }
    juce::String error() const { return stream.getStatus().getErrorMessage(); }

    juce::int64 getTotalLength() override { return stream.getTotalLength(); }
    bool isExhausted() override { return stream.isExhausted(); }
    juce::int64 getPosition() override { return stream.getPosition(); }

    int read(void* destination, int bytes) override
    {
        const int got = stream.read(destination, bytes);
        cameShort = cameShort || got < bytes;
        return got;
    }

    bool setPosition(juce::int64 position) override
    {
        lastSeek = position;
        return stream.setPosition(position);
    }

    juce::int64 lastSeek = -1;
    bool cameShort = false;

private:
    juce::FileInputStream stream;
};

// WAV or AIFF through JUCE's readers.
class PcmFileSource final : public AudioSource
{
public:
    PcmFileSource(const juce::File& sourceFile, std::unique_ptr<juce::AudioFormatReader> formatReader,
                  WatchedFileStream& watchedStream)
        : file(sourceFile)
        , reader(std::move(formatReader))
        , stream(watchedStream)
    {
    }

    int channels() const override { return static_cast<int>(reader->numChannels); }
    double sampleRate() const override { return reader->sampleRate; }
    std::int64_t length() const override { return reader->lengthInSamples; }

    // Where the samples start, as the reader finds them: it seeks there to read the first frame.
    void checkLength(const char* dataChunk, bool bigEndian)
    {
        // No frames: an empty file has its (empty) data chunk, a file cut inside its header has none.
        if (reader->lengthInSamples <= 0)
        {
            if (!hasChunk(dataChunk, bigEndian))
                failInput(file, "ends inside its header, before its samples");
            return;
        }
        float scratch[2] = {};
        float* first[2] = { scratch, scratch + 1 };
        reader->read(first, channels(), 0, 1);
        dataStart = stream.lastSeek;
        if (dataStart < 0 || bytesPerFrame() <= 0)
            failInput(file, "its samples cannot be found");
        if (heldFrames(stream.getTotalLength()) < reader->lengthInSamples)
            failInput(file, shortfallText(heldFrames(stream.getTotalLength()), reader->lengthInSamples));
        stream.cameShort = false;
    }

    void read(float* const* destination, int count) override
    {
        // A short read means the file shrank after it was checked.
        if (!reader->read(destination, channels(), position, count) || stream.cameShort)
            failInput(file, shortfallText(std::min(heldFrames(file.getSize()), position + count - 1),
                                          reader->lengthInSamples));
        position += count;
    }

private:
    // Walks the RIFF or IFF chunks after the 12-byte file header.
    bool hasChunk(const char* id, bool bigEndian) const
    {
        juce::FileInputStream in(file);
        for (juce::int64 chunk = 12; chunk + 8 <= in.getTotalLength();)
        {
            char header[8];
            if (!in.setPosition(chunk) || in.read(header, 8) != 8)
                return false;
            if (std::memcmp(header, id, 4) == 0)
                return true;
            const auto size =
                bigEndian ? juce::ByteOrder::bigEndianInt(header + 4) : juce::ByteOrder::littleEndianInt(header + 4);
            chunk += 8 + juce::int64{ size } + (size & 1);
        }
        return false;
    }

    std::int64_t bytesPerFrame() const
    {
        return static_cast<std::int64_t>(reader->numChannels) * reader->bitsPerSample / 8;
    }
    std::int64_t heldFrames(std::int64_t fileSize) const
    {
        return std::max<std::int64_t>(0, fileSize - dataStart) / bytesPerFrame();
    }

    juce::File file;
    std::unique_ptr<juce::AudioFormatReader> reader;
    WatchedFileStream& stream; // owned by reader
    std::int64_t position = 0;
    std::int64_t dataStart = 0;
};

enum class Container
{
    unknown,
    wav,
    aiff,
    flac
};

Container containerOf(const juce::File& file)
{
    char magic[4] = {};
    juce::FileInputStream stream(file);
    if (stream.read(magic, 4) != 4)
        return Container::unknown;
    const auto is = [&](const char* text) { return std::memcmp(magic, text, 4) == 0; };
    if (is("RIFF") || is("RF64"))
        return Container::wav;
    if (is("FORM"))
        return Container::aiff;
    if (is("fLaC") || std::memcmp(magic, "ID3", 3) == 0)
        return Container::flac;
    return Container::unknown;
}

std::unique_ptr<AudioSource> openPcmFile(const juce::File& file, Container container)
{
    auto stream = std::make_unique<WatchedFileStream>(file);
    if (stream->failedToOpen())
        failInput(file, "cannot be read (" + stream->error() + ")");

    std::unique_ptr<juce::AudioFormat> format;
    if (container == Container::wav)
        format = std::make_unique<juce::WavAudioFormat>();
    else
        format = std::make_unique<juce::AiffAudioFormat>();
    auto& watched = *stream;
    std::unique_ptr<juce::AudioFormatReader> reader(format->createReaderFor(stream.get(), false));
    if (reader == nullptr)
        failInput(file, "not a WAV, AIFF or FLAC file, or damaged");
    stream.release(); // the reader owns it now

    auto source = std::make_unique<PcmFileSource>(file, std::move(reader), watched);
    return source;
}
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

    const auto container = containerOf(file);
    if (container == Container::unknown)
        failInput(file, "not a WAV, AIFF or FLAC file, or damaged");
    auto source = container == Container::flac ? openFlacFile(file) : openPcmFile(file, container);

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
    if (auto* pcm = dynamic_cast<PcmFileSource*>(source.get()))
        pcm->checkLength(container == Container::wav ? "data" : "SSND", container == Container::aiff);
    return source;
}
} // namespace render
