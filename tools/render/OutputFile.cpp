/*
 * Maps the render's output formats onto libsndfile and builds the sinks that encode to them. A
 * sink either opens a file by path or writes through a virtual file over a caller's
 * juce::OutputStream. Both kinds end in SndfileSink, which interleaves each write() and turns any
 * libsndfile failure into a RenderError naming the file. StreamSink declares its StreamFile before
 * its SndfileSink, so the adapter is built first and destroyed last, and libsndfile can call back
 * into it up to the final close. The free functions describe formats for the command line: which
 * extension picks a format, which bit depths each takes and how an encoding is named in messages.
 */
#include "OutputFile.h"

#include "RenderError.h"
#include "SndfileMessage.h"

#include <sndfile.h>

#include <algorithm>
#include <vector>

namespace render
{
namespace
{
// Gives write failures one shape, "cannot write <full path>: <reason>", carried by RenderError.
[[noreturn]] void failToWrite(const juce::File& file, const juce::String& reason)
{
    throw RenderError(("cannot write " + file.getFullPathName() + ": " + reason).toStdString());
}

// Any bits other than 16 maps to 24-bit PCM here, and only WAV reads 32, as float. Vorbis, Opus
// and MP3 ignore bits because their size is set by quality. For example, {aiff, 16} gives
// SF_FORMAT_AIFF | SF_FORMAT_PCM_16, and {wav, 32} gives SF_FORMAT_RF64 | SF_FORMAT_FLOAT.
int sndfileFormat(const Encoding& encoding)
{
    const int bits = encoding.bits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24;
    switch (encoding.format)
    {
        case FileFormat::flac:
            return SF_FORMAT_FLAC | bits;
        case FileFormat::aiff:
            return SF_FORMAT_AIFF | bits;
        case FileFormat::ogg:
            return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        case FileFormat::opus:
            return SF_FORMAT_OGG | SF_FORMAT_OPUS;
        case FileFormat::mp3:
            return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        case FileFormat::wav:
            break;
    }
    // RF64 that becomes a plain WAV file on closing when it is small enough.
    return SF_FORMAT_RF64 | (encoding.bits == 32 ? SF_FORMAT_FLOAT : bits);
}

// Encodes through libsndfile: interleaves the channels and hands them over.
class SndfileSink final : public AudioSink
{
public:
    // open: sf_open or sf_open_virtual with the SF_INFO given.
    template <typename Open>
    SndfileSink(const juce::File& fileToName, const Encoding& encoding, double sampleRate, int channels, Open&& open)
        : file(fileToName)
        , numChannels(channels)
    {
        SF_INFO info = {};
        // SF_INFO holds an integer rate, so 44100.4 becomes 44100, and that rounded rate is the
        // one the error message reports.
        info.samplerate = juce::roundToInt(sampleRate);
        info.channels = channels;
        info.format = sndfileFormat(encoding);
        // open is the caller's lambda, either sf_open on a path or sf_open_virtual on a
        // StreamFile, and it gets info by reference for libsndfile to fill.
        handle = open(info);
        // A null handle means libsndfile would not open with these settings. The message names
        // them, e.g. "24-bit FLAC at 44100 Hz, 2 ch: …".
        if (handle == nullptr)
            failToWrite(file, encodingName(encoding) + " at " + juce::String(info.samplerate) + " Hz, " +
                                  juce::String(channels) + " ch: " + sndfileMessage(nullptr));

        // Integer samples clip instead of wrapping round when the reverb passes full scale.
        sf_command(handle, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        // Only WAV is opened as RF64 (see sndfileFormat), so only WAV is given the downgrade.
        if (encoding.format == FileFormat::wav)
            sf_command(handle, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
        if (isLossy(encoding.format))
        {
            // Copied into a non-const double because sf_command takes a plain data pointer and its
            // size.
            double quality = encoding.quality;
            sf_command(handle, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof(quality));
        }
    }

    // Closes a file whose finish() never ran, as when a render throws part way. The result of this
    // close is not checked.
    ~SndfileSink() override
    {
        if (handle != nullptr)
            sf_close(handle);
    }

    // Turns planar channels into interleaved frames: with 2 channels, frame i lands at
    // interleaved[2i] and interleaved[2i+1]. The buffer grows to the largest count seen and is
    // reused, never shrunk. A short write, a full disk included, throws.
    void write(const float* const* source, int count) override
    {
        const auto channels = static_cast<size_t>(numChannels);
        if (interleaved.size() < static_cast<size_t>(count) * channels)
            interleaved.resize(static_cast<size_t>(count) * channels);
        for (size_t channel = 0; channel < channels; ++channel)
        {
            float* to = interleaved.data() + channel;
            for (int i = 0; i < count; ++i, to += channels)
                *to = source[channel][i];
        }
        // sf_writef_float counts frames, not samples, so it is compared with count.
        if (sf_writef_float(handle, interleaved.data(), count) != count)
            failToWrite(file, "write error (" + sndfileMessage(handle) + ")");
    }

    // The handle is cleared before sf_close, so the destructor never closes it a second time, even
    // when the close fails and failToWrite throws.
    void finish() override
    {
        // Closing completes the header (and encodes what the codec still holds).
        auto* closing = handle;
        handle = nullptr;
        // The handle is gone by now, so the error code is turned into text by sf_error_number
        // rather than by sndfileMessage(handle).
        if (const int error = sf_close(closing); error != SF_ERR_NO_ERROR)
            failToWrite(file, "write error (" + juce::String(sf_error_number(error)) + ")");
    }

private:
    juce::File file;
    int numChannels;
    SNDFILE* handle = nullptr;
    std::vector<float> interleaved;
};

// libsndfile's virtual file on a stream that only writes.
struct StreamFile
{
    explicit StreamFile(juce::OutputStream& streamToUse)
        : stream(streamToUse)
    {
    }

    // Recovers this adapter from the user-data pointer that sf_open_virtual was given (&streamFile
    // in StreamSink).
    static StreamFile& of(void* data) { return *static_cast<StreamFile*>(data); }

    // Length is the furthest byte written so far, not a size asked of the stream.
    static sf_count_t length(void* data) { return of(data).end; }
    static sf_count_t seek(sf_count_t offset, int whence, void* data)
    {
        auto& self = of(data);
        // SEEK_END counts from end. With end at 1000, seek(-8, SEEK_END) sets position 992. The
        // position returned is the one the stream reports after setPosition.
        const auto base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? self.stream.getPosition() : self.end;
        self.stream.setPosition(base + offset);
        return self.stream.getPosition();
    }
    // Reads always yield 0 bytes; the writers used here do not read back.
    static sf_count_t read(void*, sf_count_t, void*) { return 0; }
    // A failed stream write reports 0 bytes, so the count libsndfile sees differs from the count
    // it asked for.
    static sf_count_t write(const void* source, sf_count_t bytes, void* data)
    {
        auto& self = of(data);
        if (!self.stream.write(source, static_cast<size_t>(bytes)))
            return 0;
        // end keeps the highest position reached, so seeking back to rewrite the header does not
        // shrink the reported length.
        self.end = std::max<sf_count_t>(self.end, self.stream.getPosition());
        return bytes;
    }
    static sf_count_t tell(void* data) { return of(data).stream.getPosition(); }

    juce::OutputStream& stream;
    sf_count_t end = 0;
};

// The sink and the virtual file it writes to, which must outlive it.
class StreamSink final : public AudioSink
{
public:
    // streamFile is built before sink because it is declared first, so the lambda, which runs
    // inside sink's constructor, already finds it in place.
    StreamSink(juce::OutputStream& stream, const juce::File& name, const Encoding& encoding, double sampleRate,
               int channels)
        : streamFile(stream)
        , sink(name, encoding, sampleRate, channels,
               [this](SF_INFO& info)
               {
                   // One static table serves every StreamSink because it holds only function
                   // pointers. Each sink's own state travels as the &streamFile user-data pointer.
                   static SF_VIRTUAL_IO io = { StreamFile::length, StreamFile::seek, StreamFile::read,
                                               StreamFile::write, StreamFile::tell };
                   return sf_open_virtual(&io, SFM_WRITE, &info, &streamFile);
               })
    {
    }

    void write(const float* const* source, int count) override { sink.write(source, count); }
    void finish() override { sink.finish(); }

private:
    StreamFile streamFile;
    SndfileSink sink;
};
} // namespace

// hasFileExtension takes a semicolon-separated list, so ".aif;.aiff" matches either. An extension
// missing from the table gives nullopt.
std::optional<FileFormat> formatForFile(const juce::File& file)
{
    const std::pair<const char*, FileFormat> extensions[] = {
        { ".wav", FileFormat::wav }, { ".flac", FileFormat::flac }, { ".aif;.aiff", FileFormat::aiff },
        { ".ogg", FileFormat::ogg }, { ".opus", FileFormat::opus }, { ".mp3", FileFormat::mp3 },
    };
    for (const auto& [extension, format] : extensions)
        if (file.hasFileExtension(extension))
            return format;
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
        case FileFormat::ogg:
            return "Ogg Vorbis";
        case FileFormat::opus:
            return "Opus";
        case FileFormat::mp3:
            return "MP3";
        case FileFormat::wav:
            break;
    }
    return "WAV";
}

bool isLossy(FileFormat format)
{
    return format == FileFormat::ogg || format == FileFormat::opus || format == FileFormat::mp3;
}

// Lossy formats take only bits == 0, meaning no --bits. Lossless formats take 16 or 24, and WAV
// alone also takes 32. For example, (flac, 32) and (ogg, 16) are both false.
bool formatTakes(FileFormat format, int bits)
{
    if (isLossy(format))
        return bits == 0;
    return bits == 16 || bits == 24 || (bits == 32 && format == FileFormat::wav);
}

// WAV defaults to 32-bit float; FLAC and AIFF default to 24-bit.
int defaultBits(FileFormat format)
{
    if (isLossy(format))
        return 0;
    return format == FileFormat::wav ? 32 : 24;
}

juce::String bitsAllowed(FileFormat format)
{
    if (isLossy(format))
        return "no --bits (it is compressed: see --quality)";
    return format == FileFormat::wav ? "16, 24 or 32 (float)" : "16 or 24";
}

// 32 always means float here, because no 32-bit integer encoding is offered. 16 gives "16-bit".
juce::String sampleFormatName(int bits)
{
    return bits == 32 ? "32-bit float" : juce::String(bits) + "-bit";
}

juce::String encodingName(const Encoding& encoding)
{
    if (isLossy(encoding.format))
        return formatName(encoding.format) + " at quality " + juce::String(encoding.quality);
    // For example, {aiff, 16} gives "16-bit AIFF".
    return sampleFormatName(encoding.bits) + " " + formatName(encoding.format);
}

void checkCapacity(const juce::File& file, FileFormat format, int channels, int bits, std::int64_t frames)
{
    // AIFF's chunk sizes are 32-bit; a little room is left for its headers.
    constexpr std::int64_t aiffLimit = 0xffffffffLL - 4096;
    // Lossy formats have bits 0 and so count 0 bytes. At 2 channels of 24-bit that is 6 bytes a
    // frame, so the limit of 4294963199 bytes allows about 715.8 million frames, about 4.5 hours
    // at 44100 Hz. Only AIFF is refused; the GiB figure is bytes / 2^30 with one decimal.
    const auto bytes = frames * channels * (bits / 8);
    if (format == FileFormat::aiff && bytes > aiffLimit)
        failToWrite(file, "this render makes " + juce::String(static_cast<double>(bytes) / (1 << 30), 1) +
                              " GiB of samples and an AIFF file holds at most 4 GiB (write .wav or .flac)");
}

std::unique_ptr<AudioSink> createAudioFileWriter(const juce::File& file, const Encoding& encoding, double sampleRate,
                                                 int channels, std::optional<juce::File> name)
{
    // Errors name name when it is given, and file otherwise. The lambda captures file by reference
    // and runs inside the SndfileSink constructor, before this call returns.
    return std::make_unique<SndfileSink>(name.value_or(file), encoding, sampleRate, channels,
                                         [&](SF_INFO& info)
                                         { return sf_open(file.getFullPathName().toRawUTF8(), SFM_WRITE, &info); });
}

std::unique_ptr<AudioSink> createAudioStreamWriter(juce::OutputStream& stream, const juce::File& name,
                                                   const Encoding& encoding, double sampleRate, int channels)
{
    // The stream is only referenced by the StreamFile inside, so it must stay alive until the sink
    // is finished or destroyed.
    return std::make_unique<StreamSink>(stream, name, encoding, sampleRate, channels);
}
} // namespace render
