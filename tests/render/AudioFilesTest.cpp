#include "InputFile.h"
#include "OutputFile.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using testing_support::errorFrom;

juce::AudioBuffer<float> noise(int channels, int length)
{
    juce::AudioBuffer<float> signal(channels, length);
    juce::Random random(7);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            signal.setSample(channel, i, 1.8f * random.nextFloat() - 0.9f);
    return signal;
}

// Within one step of the integer format (JUCE scales by 2^(bits-1) - 1 on writing
// and by 2^(bits-1) on reading); exact for float.
void expectSameSamples(const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected, int bits)
{
    ASSERT_EQ(actual.getNumChannels(), expected.getNumChannels());
    ASSERT_EQ(actual.getNumSamples(), expected.getNumSamples());
    const float step = bits == 32 ? 0.0f : std::ldexp(1.0f, 1 - bits);
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR(actual.getSample(channel, i), expected.getSample(channel, i), step) << channel << ":" << i;
}

// Everything a source gives, read in uneven chunks as the renderer's stages do.
juce::AudioBuffer<float> readAll(render::AudioSource& source)
{
    juce::AudioBuffer<float> all(source.channels(), static_cast<int>(source.length()));
    int done = 0;
    for (int chunk = 1; done < all.getNumSamples(); chunk = chunk * 3 + 1)
    {
        const int count = std::min(chunk, all.getNumSamples() - done);
        float* channels[2] = { all.getWritePointer(0, done), all.getWritePointer(all.getNumChannels() - 1, done) };
        source.read(channels, count);
        done += count;
    }
    return all;
}

juce::String extensionOf(const char* format)
{
    return juce::String(format) == "aiff" ? ".aif" : "." + juce::String(format);
}
} // namespace

TEST(AudioFiles, ReadsWavAiffAndFlacInMonoAndStereo)
{
    const testing_support::TemporaryDirectory directory;
    const std::tuple<const char*, int, int, double> cases[] = {
        { "wav", 1, 16, 44100.0 },  { "wav", 2, 24, 48000.0 },  { "wav", 2, 32, 8000.0 },   { "aiff", 1, 24, 96000.0 },
        { "aiff", 2, 16, 22050.0 }, { "flac", 1, 16, 48000.0 }, { "flac", 2, 24, 44100.0 }, { "flac", 2, 16, 384000.0 },
    };
    for (const auto& [format, channels, bits, rate] : cases)
    {
        SCOPED_TRACE(juce::String(format) + " " + juce::String(channels) + "ch " + juce::String(bits) + " bit");
        // Named .bin: the content decides, not the name.
        const auto file = directory.file(juce::String("in-") + format + ".bin");
        const auto signal = noise(channels, 20000);
        testing_support::writeAudio(file, signal, rate, bits, format);

        const auto source = render::openAudioFile(file);
        EXPECT_EQ(source->sampleRate(), rate);
        EXPECT_EQ(source->channels(), channels);
        EXPECT_EQ(source->length(), 20000);
        expectSameSamples(readAll(*source), signal, bits);
    }
}

TEST(AudioFiles, AFlacStreamThatDoesNotSayItsLengthIsCounted)
{
    // An encoder writing to a pipe cannot go back to fill in the length: it stays 0.
    const testing_support::TemporaryDirectory directory;
    const auto file = directory.file("piped.flac");
    const auto signal = noise(2, 30000);
    testing_support::writeAudio(file, signal, 48000.0, 16, "flac");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    auto* streamInfo = static_cast<unsigned char*>(bytes.getData()) + 8; // after "fLaC" and the block header
    ASSERT_EQ(streamInfo[13] & 0x0f, 0);                                 // the top bits of the 36-bit length
    ASSERT_EQ(juce::ByteOrder::bigEndianInt(streamInfo + 14), 30000u);
    streamInfo[13] &= 0xf0;
    std::fill(streamInfo + 14, streamInfo + 18, 0);
    ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));

    const auto source = render::openAudioFile(file);
    EXPECT_EQ(source->length(), 30000);
    expectSameSamples(readAll(*source), signal, 16);
}

TEST(AudioFiles, UnusableInputsAreNamedWithTheProblem)
{
    const testing_support::TemporaryDirectory directory;
    const auto text = directory.file("notes.wav");
    ASSERT_TRUE(text.replaceWithText("not audio at all"));
    const auto empty = directory.file("empty.flac");
    ASSERT_TRUE(empty.create());
    const auto surround = directory.file("surround.wav");
    testing_support::writeAudio(surround, noise(3, 100), 48000.0, 16);
    const auto fast = directory.file("fast.wav");
    testing_support::writeAudio(fast, noise(2, 100), 400000.0, 16);
    const auto slow = directory.file("slow.aif");
    testing_support::writeAudio(slow, noise(1, 100), 4000.0, 16, "aiff");
    // A header that claims 50 MHz: the rate field of a canonical WAV header is at byte 24.
    const auto huge = directory.file("huge.wav");
    testing_support::writeAudio(huge, noise(2, 100), 48000.0, 16);
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(huge.loadFileAsData(bytes));
        const auto* begin = static_cast<const char*>(bytes.getData());
        const auto* fmt = std::search(begin, begin + bytes.getSize(), "fmt ", "fmt " + 4);
        ASSERT_NE(fmt, begin + bytes.getSize());
        const juce::uint32 rate = juce::ByteOrder::swapIfBigEndian(juce::uint32{ 50000000 });
        bytes.copyFrom(&rate, static_cast<int>(fmt - begin) + 12, 4); // after the ID, size, format tag and channels
        ASSERT_TRUE(huge.replaceWithData(bytes.getData(), bytes.getSize()));
    }

    const std::pair<juce::File, const char*> cases[] = {
        { directory.file("missing.wav"), "no such file" },
        { directory.path(), "is a directory" },
        { text, "not a WAV, AIFF or FLAC file, or damaged" },
        { empty, "not a WAV, AIFF or FLAC file, or damaged" },
        { surround, "3 channels; only mono and stereo are supported" },
        { fast, "sample rate 400000 Hz is outside the 8000 to 384000 Hz the renderer takes" },
        { slow, "sample rate 4000 Hz is outside the 8000 to 384000 Hz the renderer takes" },
        { huge, "sample rate 50000000 Hz is outside the 8000 to 384000 Hz the renderer takes" },
    };
    for (const auto& [file, reason] : cases)
    {
        SCOPED_TRACE(file.getFileName());
        EXPECT_EQ(errorFrom([&] { render::openAudioFile(file); }),
                  ("input " + file.getFullPathName() + ": " + reason).toStdString());
    }
}

TEST(AudioFiles, CutShortInputsAreRefusedWithWhatTheyHoldAgainstWhatTheyPromise)
{
    const testing_support::TemporaryDirectory directory;
    constexpr int frames = 48000;
    const auto signal = noise(2, frames);
    for (const auto* format : { "wav", "aiff", "flac" })
    {
        const bool isFlac = juce::String(format) == "flac";
        const auto whole = directory.file(juce::String("whole") + extensionOf(format));
        testing_support::writeAudio(whole, signal, 48000.0, 16, format);
        juce::MemoryBlock bytes;
        ASSERT_TRUE(whole.loadFileAsData(bytes));
        const auto size = static_cast<juce::int64>(bytes.getSize());
        // JUCE writes the samples of WAV and AIFF last: they start this far into the file.
        const auto dataStart = size - frames * 4;
        ASSERT_TRUE(isFlac || dataStart > 40);

        for (const double cut : { 0.0, 0.001, 0.5, 0.9, 0.9999 })
        {
            // FLAC is cut anywhere past its metadata, the others at frames or between them.
            const auto keep =
                isFlac ? std::max<juce::int64>(static_cast<juce::int64>(cut * static_cast<double>(size)), 8192)
                       : dataStart + static_cast<juce::int64>(cut * frames * 4);
            SCOPED_TRACE(juce::String(format) + " cut to " + juce::String(keep) + " of " + juce::String(size));
            const auto file = directory.file(juce::String("cut") + extensionOf(format));
            ASSERT_TRUE(file.replaceWithData(bytes.getData(), static_cast<size_t>(keep)));

            const auto error = errorFrom(
                [&]
                {
                    const auto source = render::openAudioFile(file);
                    readAll(*source);
                });
            const auto prefix = "input " + file.getFullPathName().toStdString() + ": ";
            ASSERT_EQ(error.rfind(prefix, 0), 0u) << error;
            if (!isFlac)
                EXPECT_EQ(error, prefix + render::shortfallText((keep - dataStart) / 4, frames).toStdString());
            else
                EXPECT_NE(error.find(" of the 48000 frames its header promises"), std::string::npos) << error;
        }

        // Cut inside the header, before the samples: refused too, by the reader or by the check.
        const auto headerCuts = isFlac
                                    ? std::vector<juce::int64>{ 4, 20, 41, 60 }
                                    : std::vector<juce::int64>{ 16, 40, dataStart - 16, dataStart - 8, dataStart - 1 };
        for (const auto keep : headerCuts)
        {
            SCOPED_TRACE(juce::String(format) + " header cut to " + juce::String(keep));
            const auto file = directory.file(juce::String("header") + extensionOf(format));
            ASSERT_TRUE(file.replaceWithData(bytes.getData(), static_cast<size_t>(keep)));
            const auto error = errorFrom(
                [&]
                {
                    const auto source = render::openAudioFile(file);
                    readAll(*source);
                });
            EXPECT_EQ(error.rfind("input " + file.getFullPathName().toStdString() + ": ", 0), 0u) << error;
        }

        // The whole file reads to its end.
        const auto source = render::openAudioFile(whole);
        expectSameSamples(readAll(*source), signal, 16);
    }
}

TEST(AudioFiles, AFlacFrameThatDoesNotDecodeIsAnError)
{
    const testing_support::TemporaryDirectory directory;
    const auto file = directory.file("in.flac");
    testing_support::writeAudio(file, noise(2, 48000), 48000.0, 16, "flac");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    // Flip bits in the middle of the audio: that frame's checksum no longer matches.
    auto* data = static_cast<unsigned char*>(bytes.getData());
    for (size_t i = bytes.getSize() / 2; i < bytes.getSize() / 2 + 16; ++i)
        data[i] ^= 0x5a;
    ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));

    const auto error = errorFrom(
        [&]
        {
            const auto source = render::openAudioFile(file);
            readAll(*source);
        });
    EXPECT_EQ(error.rfind("input " + file.getFullPathName().toStdString() + ": cannot be decoded past frame ", 0), 0u)
        << error;
    EXPECT_NE(error.find(" of the 48000 frames its header promises ("), std::string::npos) << error;
}

TEST(AudioFiles, WritesEachFormatAndBitDepthReadableByJuce)
{
    const testing_support::TemporaryDirectory directory;
    const std::tuple<render::FileFormat, const char*, int> cases[] = {
        { render::FileFormat::wav, ".wav", 16 },   { render::FileFormat::wav, ".wav", 24 },
        { render::FileFormat::wav, ".wav", 32 },   { render::FileFormat::flac, ".flac", 16 },
        { render::FileFormat::flac, ".flac", 24 }, { render::FileFormat::aiff, ".aif", 16 },
        { render::FileFormat::aiff, ".aiff", 24 },
    };
    for (const int channels : { 1, 2 })
        for (const auto& [format, extension, bits] : cases)
        {
            SCOPED_TRACE(juce::String(extension) + " " + juce::String(bits) + " bit, " + juce::String(channels) + "ch");
            const auto file = directory.file("out" + juce::String(extension));
            ASSERT_TRUE(file.replaceWithText(juce::String::repeatedString("previous content ", 100000)));
            const auto signal = noise(channels, 30000);

            // Written in uneven pieces, as the render's chunks arrive.
            const auto sink = render::createAudioFileWriter(file, format, 44100.0, channels, bits);
            for (int start = 0; start < signal.getNumSamples();)
            {
                const int count = std::min(start + 1 + start / 3, signal.getNumSamples() - start);
                const float* pointers[2] = { signal.getReadPointer(0, start),
                                             signal.getReadPointer(channels - 1, start) };
                sink->write(pointers, count);
                start += count;
            }
            sink->finish();

            const auto read = testing_support::readAudio(file);
            EXPECT_EQ(read.sampleRate, 44100.0);
            EXPECT_EQ(read.bits, bits);
            EXPECT_EQ(read.floatingPoint, bits == 32);
            expectSameSamples(read.samples, signal, bits);
        }
    EXPECT_EQ(render::sampleFormatName(32), "32-bit float");
    EXPECT_EQ(render::sampleFormatName(16), "16-bit");
}

TEST(AudioFiles, AiffRefusesARenderPastItsFourGigabytes)
{
    const juce::File file("/nowhere/out.aif");
    EXPECT_NO_THROW(render::checkCapacity(file, render::FileFormat::aiff, 2, 24, 700'000'000));
    EXPECT_EQ(errorFrom([&] { render::checkCapacity(file, render::FileFormat::aiff, 2, 24, 800'000'000); }),
              "cannot write /nowhere/out.aif: this render makes 4.5 GiB of samples and an AIFF file holds at most "
              "4 GiB (write .wav or .flac)");
    EXPECT_NO_THROW(render::checkCapacity(file, render::FileFormat::wav, 2, 32, 800'000'000));
    EXPECT_NO_THROW(render::checkCapacity(file, render::FileFormat::flac, 2, 24, 800'000'000));
}

namespace
{
// A file that keeps only its first bytes (the header) and the length written:
// enough to read back the header of a file too big to write in a test.
class HeaderOnlyStream final : public juce::OutputStream
{
public:
    static constexpr juce::int64 kept = 1 << 16;

    void flush() override {}
    bool setPosition(juce::int64 newPosition) override
    {
        position = newPosition;
        return true;
    }
    juce::int64 getPosition() override { return position; }
    bool write(const void* data, size_t bytes) override
    {
        const auto* source = static_cast<const char*>(data);
        for (size_t i = 0; i < bytes && position + static_cast<juce::int64>(i) < kept; ++i)
            header[static_cast<size_t>(position) + i] = source[i];
        position += static_cast<juce::int64>(bytes);
        length = std::max(length, position);
        return true;
    }

    std::vector<char> header = std::vector<char>(static_cast<size_t>(kept));
    juce::int64 position = 0;
    juce::int64 length = 0;
};

// Reads back such a file: its header, then zeros up to its length.
class HeaderOnlyInput final : public juce::InputStream
{
public:
    explicit HeaderOnlyInput(const HeaderOnlyStream& written)
        : source(written)
    {
    }
    juce::int64 getTotalLength() override { return source.length; }
    bool isExhausted() override { return position >= source.length; }
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override
    {
        position = newPosition;
        return true;
    }
    int read(void* destination, int bytes) override
    {
        const auto count = static_cast<int>(std::clamp<juce::int64>(source.length - position, 0, bytes));
        auto* out = static_cast<char*>(destination);
        for (int i = 0; i < count; ++i)
            out[i] = position + i < HeaderOnlyStream::kept ? source.header[static_cast<size_t>(position + i)] : 0;
        position += count;
        return count;
    }

private:
    const HeaderOnlyStream& source;
    juce::int64 position = 0;
};
} // namespace

TEST(AudioFiles, WavPastFourGigabytesBecomesRf64AndReadsBackWhole)
{
    // 4 GiB of 32-bit stereo and a little more: more than a RIFF size field can say.
    constexpr juce::int64 frames = (juce::int64{ 1 } << 29) + 12345;
    HeaderOnlyStream stream;
    {
        const auto sink =
            render::createAudioStreamWriter(stream, juce::File("/big.wav"), render::FileFormat::wav, 48000.0, 2, 32);
        juce::AudioBuffer<float> chunk(2, 1 << 16);
        chunk.clear();
        for (juce::int64 done = 0; done < frames;)
        {
            const int count = static_cast<int>(std::min<juce::int64>(chunk.getNumSamples(), frames - done));
            sink->write(chunk.getArrayOfReadPointers(), count);
            done += count;
        }
        sink->finish();
    }
    EXPECT_EQ(std::string(stream.header.data(), 4), "RF64");
    EXPECT_GT(stream.length, frames * 8);

    juce::WavAudioFormat wav;
    const std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(new HeaderOnlyInput(stream), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, frames);
    EXPECT_EQ(reader->numChannels, 2u);
    EXPECT_TRUE(reader->usesFloatingPointData);
}
