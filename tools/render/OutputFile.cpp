#include "OutputFile.h"

#include "RenderError.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <optional>

namespace render
{
namespace
{
[[noreturn]] void failToWrite(const juce::File& file, const juce::String& reason)
{
    throw RenderError(("cannot write " + file.getFullPathName() + ": " + reason).toStdString());
}

// Hands the writer a stream it may delete while the file stays ours, so that the
// last flush after the writer has finished its header can still be checked.
class BorrowedStream final : public juce::OutputStream
{
public:
    explicit BorrowedStream(juce::OutputStream& streamToUse)
        : stream(streamToUse)
    {
    }

    void flush() override { stream.flush(); }
    bool setPosition(juce::int64 position) override { return stream.setPosition(position); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write(const void* data, size_t bytes) override { return stream.write(data, bytes); }

private:
    juce::OutputStream& stream;
};

// An AudioFormatWriter of the format on a stream the caller keeps.
class StreamWriterSink final : public AudioSink
{
public:
    StreamWriterSink(juce::OutputStream& stream, const juce::File& fileToName, FileFormat format, double sampleRate,
                     int channels, int bits)
        : file(fileToName)
        , numChannels(channels)
    {
        std::unique_ptr<juce::AudioFormat> audioFormat;
        if (format == FileFormat::flac)
            audioFormat = std::make_unique<juce::FlacAudioFormat>();
        else if (format == FileFormat::aiff)
            audioFormat = std::make_unique<juce::AiffAudioFormat>();
        else
            audioFormat = std::make_unique<juce::WavAudioFormat>();

        auto borrowed = std::make_unique<BorrowedStream>(stream);
        writer.reset(
            audioFormat->createWriterFor(borrowed.get(), sampleRate, static_cast<unsigned int>(channels), bits, {}, 0));
        if (writer == nullptr)
            failToWrite(file, formatName(format) + " cannot hold " + juce::String(channels) + " channels of " +
                                  sampleFormatName(bits) + " at " + juce::String(sampleRate) + " Hz");
        borrowed.release(); // the writer owns it now
    }

    void write(const float* const* source, int count) override
    {
        if (!writer->writeFromFloatArrays(source, numChannels, count))
            failToWrite(file, "write error (disk full?)");
    }

    void finish() override
    {
        writer.reset(); // completes the header
    }

private:
    juce::File file;
    int numChannels;
    std::unique_ptr<juce::AudioFormatWriter> writer;
};

class FileWriterSink final : public AudioSink
{
public:
    FileWriterSink(const juce::File& fileToWrite, FileFormat format, double sampleRate, int channels, int bits)
        : file(fileToWrite)
        , stream(file, 1 << 20)
    {
        if (stream.failedToOpen())
            failToWrite(file, stream.getStatus().getErrorMessage());
        stream.setPosition(0);
        stream.truncate();
        encoder.emplace(stream, file, format, sampleRate, channels, bits);
    }

    void write(const float* const* source, int count) override
    {
        encoder->write(source, count);
        checkStream();
    }

    void finish() override
    {
        encoder->finish();
        stream.flush();
        checkStream();
    }

private:
    void checkStream()
    {
        if (const auto status = stream.getStatus(); status.failed())
            failToWrite(file, "write error (" + status.getErrorMessage() + ")");
    }

    juce::File file;
    juce::FileOutputStream stream;
    std::optional<StreamWriterSink> encoder; // goes before the stream it writes to
};
} // namespace

std::optional<FileFormat> formatForFile(const juce::File& file)
{
    if (file.hasFileExtension(".wav"))
        return FileFormat::wav;
    if (file.hasFileExtension(".flac"))
        return FileFormat::flac;
    if (file.hasFileExtension(".aif;.aiff"))
        return FileFormat::aiff;
    return std::nullopt;
}

juce::String formatName(FileFormat format)
{
    switch (format)
    {
        case FileFormat::flac:
            return "FLAC";
        case FileFormat::aiff:
            return "AIFF";
        case FileFormat::wav:
            break;
    }
    return "WAV";
}

bool formatTakes(FileFormat format, int bits)
{
    return bits == 16 || bits == 24 || (bits == 32 && format == FileFormat::wav);
}

int defaultBits(FileFormat format)
{
    return format == FileFormat::wav ? 32 : 24;
}

juce::String bitsAllowed(FileFormat format)
{
    return format == FileFormat::wav ? "16, 24 or 32 (float)" : "16 or 24";
}

juce::String sampleFormatName(int bits)
{
    return bits == 32 ? "32-bit float" : juce::String(bits) + "-bit";
}

void checkCapacity(const juce::File& file, FileFormat format, int channels, int bits, std::int64_t frames)
{
    // AIFF's chunk sizes are 32-bit; a little room is left for its headers.
    constexpr std::int64_t aiffLimit = 0xffffffffLL - 4096;
    const auto bytes = frames * channels * (bits / 8);
    if (format == FileFormat::aiff && bytes > aiffLimit)
        failToWrite(file, "this render makes " + juce::String(static_cast<double>(bytes) / (1 << 30), 1) +
                              " GiB of samples and an AIFF file holds at most 4 GiB (write .wav or .flac)");
}

std::unique_ptr<AudioSink> createAudioFileWriter(const juce::File& file, FileFormat format, double sampleRate,
                                                 int channels, int bits)
{
    return std::make_unique<FileWriterSink>(file, format, sampleRate, channels, bits);
}

std::unique_ptr<AudioSink> createAudioStreamWriter(juce::OutputStream& stream, const juce::File& name,
                                                   FileFormat format, double sampleRate, int channels, int bits)
{
    return std::make_unique<StreamWriterSink>(stream, name, format, sampleRate, channels, bits);
}
} // namespace render
