/*
 * Tests the renderer's audio input and output. render::openAudioFile decodes a file by its content
 * into an AudioSource, which is read in chunks. render::createAudioFileWriter and
 * createAudioStreamWriter encode chunks passed to write() and complete the file in finish().
 * Signals are written by testing_support helpers or libsndfile, then read back through the
 * renderer or other decoders (JUCE, libsndfile, sox). They are compared sample by sample within
 * one integer step, or by signal-to-noise ratio. Error tests patch, truncate or corrupt files and
 * compare exact messages. The large-file test encodes into an in-memory stream that keeps only the
 * header and reads it back through libsndfile's virtual I/O.
 */
#include "InputFile.h"
#include "OutputFile.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
using testing_support::errorFrom;

// Seed 7 makes the noise identical on every run. Values are uniform in -0.9 to 0.9, which leaves
// headroom below full scale so integer formats do not clip.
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
    // The tolerance is 2^(1-bits). For 16 bits that is 2^-15, one step of the 16-bit grid. A depth
    // of 32 is the float case and must match exactly.
    const float step = bits == 32 ? 0.0f : std::ldexp(1.0f, 1 - bits);
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            ASSERT_NEAR(actual.getSample(channel, i), expected.getSample(channel, i), step) << channel << ":" << i;
}

// Everything a source gives, read in uneven chunks as the renderer's stages do.
juce::AudioBuffer<float> readAll(render::AudioSource& source)
{
    // The whole length is allocated at once, so the source's length must fit in an int.
    juce::AudioBuffer<float> all(source.channels(), static_cast<int>(source.length()));
    int done = 0;
    // Chunk sizes run 1, 4, 13, 40, 121, and so on (each is the last times 3 plus 1), so reads end
    // at uneven positions. The last chunk is cut to what remains.
    for (int chunk = 1; done < all.getNumSamples(); chunk = chunk * 3 + 1)
    {
        const int count = std::min(chunk, all.getNumSamples() - done);
        // Always two pointers. For a mono buffer both entries point at channel 0.
        float* channels[2] = { all.getWritePointer(0, done), all.getWritePointer(all.getNumChannels() - 1, done) };
        source.read(channels, count);
        done += count;
    }
    return all;
}

juce::String extensionOf(const char* format)
{
    // "aiff" maps to ".aif"; every other format gets a dot before its name, so "flac" becomes
    // ".flac".
    return juce::String(format) == "aiff" ? ".aif" : "." + juce::String(format);
}
} // namespace

TEST(AudioFiles, ReadsWavAiffAndFlacInMonoAndStereo)
{
    const testing_support::TemporaryDirectory directory;
    // Each case gives format, channels, bit depth and rate. The rates include both ends of the
    // accepted range, 8000 and 384000 Hz. 32-bit WAV is compared as float.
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
        // The stored bit depth sets the tolerance: 16 gives one 16-bit step, 32 requires exact
        // equality.
        expectSameSamples(readAll(*source), signal, bits);
    }
}

TEST(AudioFiles, ReadsEveryFormatAndEncodingLibsndfileDecodes)
{
    // Fixtures written by libsndfile itself: the encodings JUCE does not write.
    const testing_support::TemporaryDirectory directory;
    struct Case
    {
        const char* name;
        int format;
        double rate;
        double minimumSnr; // dB against the signal written; lossless ones are within a step
    };
    const Case cases[] = {
        { "pcm-u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 22050.0, 35.0 },
        { "pcm-32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 44100.0, 120.0 },
        { "double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 48000.0, 120.0 },
        { "ulaw.wav", SF_FORMAT_WAV | SF_FORMAT_ULAW, 8000.0, 30.0 },
        { "alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 8000.0, 30.0 },
        { "ima-adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 44100.0, 20.0 },
        { "ms-adpcm.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 44100.0, 20.0 },
        { "extensible.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 96000.0, 100.0 },
        { "rf64.wav", SF_FORMAT_RF64 | SF_FORMAT_FLOAT, 48000.0, 120.0 },
        { "w64.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 48000.0, 80.0 },
        { "aiff-float.aiff", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 48000.0, 120.0 },
        { "gsm.aiff", SF_FORMAT_AIFF | SF_FORMAT_GSM610, 8000.0, 5.0 }, // mono only
        { "caf.caf", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, 44100.0, 80.0 },
        { "flac-24.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 192000.0, 120.0 },
        { "vorbis.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100.0, 15.0 },
        { "opus.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000.0, 15.0 },
        { "layer3.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 44100.0, 15.0 },
    };
    for (const int channels : { 1, 2 })
        for (const auto& c : cases)
        {
            // GSM 6.10 is mono only, so its stereo run is skipped.
            if (channels == 2 && (c.format & SF_FORMAT_SUBMASK) == SF_FORMAT_GSM610)
                continue;
            SCOPED_TRACE(juce::String(c.name) + " " + juce::String(channels) + " ch");
            // A tone: what the lossy codecs are made for.
            juce::AudioBuffer<float> signal(channels, 24000);
            // Channel 1 runs at twice the frequency, with a phase offset of 1, so swapped or
            // duplicated channels would fail the SNR check.
            for (int channel = 0; channel < channels; ++channel)
                for (int i = 0; i < signal.getNumSamples(); ++i)
                    signal.setSample(channel, i,
                                     0.5f * static_cast<float>(std::sin(0.02 * (channel + 1) * i + channel)));
            const auto file = directory.file(c.name);
            testing_support::writeWithSndfile(file, signal, c.rate, c.format);

            const auto source = render::openAudioFile(file);
            EXPECT_EQ(source->sampleRate(), c.rate);
            ASSERT_EQ(source->channels(), channels);
            // Block codecs fill their last block with silence.
            ASSERT_GE(source->length(), signal.getNumSamples());
            // Padding is allowed, but the reported length may exceed what was written by less than
            // 8192 frames.
            ASSERT_LT(source->length(), signal.getNumSamples() + 8192);
            const auto decoded = readAll(*source);
            // Thresholds go from 120 dB for lossless formats down to 15 dB for the perceptual
            // codecs and 5 dB for GSM.
            EXPECT_GE(testing_support::signalToNoise(decoded, signal), c.minimumSnr);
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
    // The low 32 bits of the 36-bit total sit big-endian at bytes 14 to 17 of STREAMINFO. They
    // must first hold 30000 to prove the offsets are right.
    ASSERT_EQ(juce::ByteOrder::bigEndianInt(streamInfo + 14), 30000u);
    // Clearing the high bits and the four low bytes makes the stored total 0. The source must
    // still report 30000 frames.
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
    // A header that claims 50 MHz, and an encoding no decoder knows (tag 0x2000, AC-3
    // in WAV: once read as no frames).
    const auto plain = directory.file("plain.wav");
    testing_support::writeAudio(plain, noise(2, 100), 48000.0, 16);
    const auto huge = directory.file("huge.wav");
    // WAV fields are little-endian, and swapIfBigEndian puts the bytes in that order on any host
    // before they are copied.
    const juce::uint32 rate = juce::ByteOrder::swapIfBigEndian(juce::uint32{ 50000000 });
    // Offsets 12 and 8 are the sample-rate and format-tag positions counted from the 'fmt ' chunk
    // ID, the same origin as fmt + 8 in the float WAV test.
    testing_support::patchWavFmt(plain, huge, 12, &rate, 4);
    const auto unknown = directory.file("unknown-encoding.wav");
    const juce::uint16 tag = juce::ByteOrder::swapIfBigEndian(juce::uint16{ 0x2000 });
    testing_support::patchWavFmt(plain, unknown, 8, &tag, 2);

    // The parenthesised text is the decoder's own message, passed through. 8000 and 384000 Hz are
    // accepted elsewhere in this file, so the range includes both ends.
    const std::pair<juce::File, const char*> cases[] = {
        { directory.file("missing.wav"), "no such file" },
        { directory.path(), "is a directory" },
        { text, "not an audio file the renderer can decode (Format not recognised)" },
        { empty, "not an audio file the renderer can decode (Format not recognised)" },
        { unknown, "not an audio file the renderer can decode (Error in WAV/W64/RF64 file. Malformed 'fmt ' chunk)" },
        { surround, "3 channels; only mono and stereo are supported" },
        { fast, "sample rate 400000 Hz is outside the 8000 to 384000 Hz the renderer takes" },
        { slow, "sample rate 4000 Hz is outside the 8000 to 384000 Hz the renderer takes" },
        { huge, "sample rate 50000000 Hz is outside the 8000 to 384000 Hz the renderer takes" },
    };
    for (const auto& [file, reason] : cases)
    {
        SCOPED_TRACE(file.getFileName());
        // Opening alone must throw; nothing is read.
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

        // At 0.0 the header stays whole but no frames do; at 0.9999 only the last few frames are
        // missing.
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
            // rfind(prefix, 0) == 0 is a starts-with test.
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
            // Only the prefix is checked, since either the opener or the length check may be the
            // one to report.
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
    // XORs 16 bytes around the middle of the file, which lies inside the audio frames.
    for (size_t i = bytes.getSize() / 2; i < bytes.getSize() / 2 + 16; ++i)
        data[i] ^= 0x5a;
    ASSERT_TRUE(file.replaceWithData(bytes.getData(), bytes.getSize()));

    const auto error = errorFrom(
        [&]
        {
            const auto source = render::openAudioFile(file);
            readAll(*source);
        });
    EXPECT_EQ(error.rfind("input " + file.getFullPathName().toStdString() + ": ", 0), 0u) << error;
    // The shortfall phrase must be followed by " (" and a detail.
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
            // About 1.7 MB of text goes in first. A writer that failed to truncate would leave
            // this tail behind, and the read-back would fail.
            ASSERT_TRUE(file.replaceWithText(juce::String::repeatedString("previous content ", 100000)));
            const auto signal = noise(channels, 30000);

            // Written in uneven pieces, as the render's chunks arrive.
            const auto sink = render::createAudioFileWriter(file, { format, bits }, 44100.0, channels);
            for (int start = 0; start < signal.getNumSamples();)
            {
                // Chunks grow with the position as start + 1 + start / 3, giving 1, 2, 5, 11, 26
                // and so on. The last is cut to what remains.
                const int count = std::min(start + 1 + start / 3, signal.getNumSamples() - start);
                const float* pointers[2] = { signal.getReadPointer(0, start),
                                             signal.getReadPointer(channels - 1, start) };
                sink->write(pointers, count);
                start += count;
            }
            // finish() completes the file; the read-back comes after it.
            sink->finish();

            const auto read = testing_support::readAudio(file);
            EXPECT_EQ(read.sampleRate, 44100.0);
            EXPECT_EQ(read.bits, bits);
            // Only 32 bits means floating point; 16 and 24 are integer PCM.
            EXPECT_EQ(read.floatingPoint, bits == 32);
            expectSameSamples(read.samples, signal, bits);
        }
    // 32 is named as float, and other depths by their bit count alone.
    EXPECT_EQ(render::sampleFormatName(32), "32-bit float");
    EXPECT_EQ(render::sampleFormatName(16), "16-bit");
}

TEST(AudioFiles, WritesOggVorbisOpusAndMp3AtTheQualityAsked)
{
    const testing_support::TemporaryDirectory directory;
    const std::tuple<render::FileFormat, const char*, double> cases[] = {
        { render::FileFormat::ogg, ".ogg", 44100.0 },
        { render::FileFormat::opus, ".opus", 48000.0 },
        { render::FileFormat::mp3, ".mp3", 44100.0 },
    };
    for (const int channels : { 1, 2 })
        for (const auto& [format, extension, rate] : cases)
        {
            std::int64_t sizes[2] = {};
            for (const double quality : { 0.1, 0.9 })
            {
                SCOPED_TRACE(juce::String(extension) + " quality " + juce::String(quality) + ", " +
                             juce::String(channels) + " ch");
                juce::AudioBuffer<float> signal(channels, 48000);
                for (int channel = 0; channel < channels; ++channel)
                    for (int i = 0; i < signal.getNumSamples(); ++i)
                        signal.setSample(channel, i, 0.4f * static_cast<float>(std::sin(0.03 * (channel + 1) * i)));
                const auto file = directory.file("out" + juce::String(extension));
                // The lossy formats pass bit depth 0, with quality as the third field.
                const auto sink = render::createAudioFileWriter(file, { format, 0, quality }, rate, channels);
                // 48000 is a whole number of 1000-frame chunks, so every write is full.
                for (int start = 0; start < signal.getNumSamples(); start += 1000)
                {
                    const float* pointers[2] = { signal.getReadPointer(0, start),
                                                 signal.getReadPointer(channels - 1, start) };
                    sink->write(pointers, 1000);
                }
                sink->finish();
                // Index 0 holds the size at quality 0.1 and index 1 the size at 0.9.
                sizes[quality < 0.5 ? 0 : 1] = file.getSize();

                const auto read = testing_support::decodeAudio(file);
                EXPECT_EQ(read.sampleRate, rate);
                ASSERT_EQ(read.samples.getNumChannels(), channels);
                // The decoded length must equal the 48000 frames written exactly.
                ASSERT_EQ(read.samples.getNumSamples(), signal.getNumSamples());
                EXPECT_GT(testing_support::signalToNoise(read.samples, signal), 10.0);
                if (format == render::FileFormat::ogg && channels == 2)
                {
                    // And JUCE's Vorbis reader, another decoder, agrees on what it holds.
                    const auto juceRead = testing_support::readAudio(file);
                    EXPECT_EQ(juceRead.samples.getNumSamples(), signal.getNumSamples());
                }
            }
            EXPECT_LT(sizes[0], sizes[1]) << extension << ": a higher quality takes more bytes";
        }
}

TEST(AudioFiles, FloatWavHasTheExtensibleHeaderWithItsFactChunk)
{
    const testing_support::TemporaryDirectory directory;
    const auto file = directory.file("float.wav");
    {
        const auto sink = render::createAudioFileWriter(file, { render::FileFormat::wav, 32 }, 48000.0, 2);
        const auto signal = noise(2, 4800);
        sink->write(signal.getArrayOfReadPointers(), signal.getNumSamples());
        sink->finish();
    }
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const auto* begin = static_cast<const char*>(bytes.getData());
    const auto* end = begin + bytes.getSize();
    ASSERT_EQ(std::string(begin, 4), "RIFF");
    // The RIFF size counts every byte after the first 8.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(begin + 4), bytes.getSize() - 8);
    // "fmt " + 4 points just past the four characters, so the search looks for exactly those
    // bytes. Later offsets are taken from the first match.
    const auto* fmt = std::search(begin, end, "fmt ", "fmt " + 4);
    // Every field read below lies before this bound.
    ASSERT_LT(fmt + 48, end);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(fmt + 4), 40u);       // WAVE_FORMAT_EXTENSIBLE's size
    EXPECT_EQ(juce::ByteOrder::littleEndianShort(fmt + 8), 0xfffeu); // WAVE_FORMAT_EXTENSIBLE
    EXPECT_EQ(juce::ByteOrder::littleEndianShort(fmt + 24), 22u);    // cbSize
    EXPECT_EQ(juce::ByteOrder::littleEndianShort(fmt + 32), 3u);     // sub-format: IEEE float
    const auto* fact = std::search(begin, end, "fact", "fact" + 4);
    ASSERT_LT(fact + 12, end);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(fact + 8), 4800u); // frames
    const auto* data = std::search(begin, end, "data", "data" + 4);
    ASSERT_LT(data + 8, end);
    // 4800 frames × 2 channels × 4 bytes = 38400.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(data + 4), 4800u * 8);

    // sox, another reader, takes it as what it is.
    const auto info = directory.file("info.txt");
    // Needs sox on the PATH. Its report is captured in info.txt, and exit status 0 means sox
    // opened the file.
    const auto command = "sox --i '" + file.getFullPathName() + "' >'" + info.getFullPathName() + "' 2>&1";
    ASSERT_EQ(std::system(command.toRawUTF8()), 0);
    const auto text = info.loadFileAsString();
    EXPECT_TRUE(text.contains("4800 samples")) << text;
    EXPECT_TRUE(text.contains("32-bit Floating Point PCM")) << text;
}

TEST(AudioFiles, AiffRefusesARenderPastItsFourGigabytes)
{
    const juce::File file("/nowhere/out.aif");
    // 700M frames × 2 × 3 bytes = 4.2e9 bytes, just under 2^32. 800M frames gives 4.8e9 bytes,
    // about 4.47 GiB, which the message prints as 4.5 GiB.
    EXPECT_NO_THROW(render::checkCapacity(file, render::FileFormat::aiff, 2, 24, 700'000'000));
    EXPECT_EQ(errorFrom([&] { render::checkCapacity(file, render::FileFormat::aiff, 2, 24, 800'000'000); }),
              "cannot write /nowhere/out.aif: this render makes 4.5 GiB of samples and an AIFF file holds at most "
              "4 GiB (write .wav or .flac)");
    // WAV and FLAC accept the same 800M frames. The path does not exist, and none of these calls
    // throws for that.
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
    // 65536 bytes are kept, enough for any header these writers produce.
    static constexpr juce::int64 kept = 1 << 16;

    void flush() override {}
    // Seeking only moves the position, so writers can come back to patch size fields in the
    // header.
    bool setPosition(juce::int64 newPosition) override
    {
        position = newPosition;
        return true;
    }
    juce::int64 getPosition() override { return position; }
    bool write(const void* data, size_t bytes) override
    {
        const auto* source = static_cast<const char*>(data);
        // Bytes at or past kept are counted in position and length, but dropped.
        for (size_t i = 0; i < bytes && position + static_cast<juce::int64>(i) < kept; ++i)
            header[static_cast<size_t>(position) + i] = source[i];
        position += static_cast<juce::int64>(bytes);
        // length is the furthest position reached, so seeking back to patch the header does not
        // shrink it.
        length = std::max(length, position);
        return true;
    }

    std::vector<char> header = std::vector<char>(static_cast<size_t>(kept));
    juce::int64 position = 0;
    juce::int64 length = 0;
};

// libsndfile's virtual file over such a file, for reading.
struct HeaderOnlyFile
{
    // Refers to the stream, which must outlive this object.
    const HeaderOnlyStream& written;
    sf_count_t position = 0;

    static HeaderOnlyFile& of(void* data) { return *static_cast<HeaderOnlyFile*>(data); }
    static sf_count_t length(void* data) { return of(data).written.length; }
    static sf_count_t seek(sf_count_t offset, int whence, void* data)
    {
        auto& self = of(data);
        // SEEK_SET counts from 0, SEEK_CUR from the position and SEEK_END from the written length.
        self.position = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? self.position : self.written.length) + offset;
        return self.position;
    }
    static sf_count_t read(void* destination, sf_count_t bytes, void* data)
    {
        auto& self = of(data);
        // Clamped to what lies before the length, so a read at or past the end returns 0.
        const auto count = std::clamp<sf_count_t>(self.written.length - self.position, 0, bytes);
        auto* out = static_cast<char*>(destination);
        for (sf_count_t i = 0; i < count; ++i)
            out[i] = self.position + i < HeaderOnlyStream::kept
                         ? self.written.header[static_cast<size_t>(self.position + i)]
                         : 0;
        self.position += count;
        return count;
    }
    // Read-only: a write reports 0 bytes.
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* data) { return of(data).position; }
};
} // namespace

TEST(AudioFiles, WavPastFourGigabytesBecomesRf64AndJustBelowStaysAWholeRiff)
{
    // 32-bit stereo: 8 bytes a frame. Just below, the RIFF size still fits in 32 bits
    // (and must be right); past 4 GiB a RIFF size field cannot say it.
    constexpr juce::int64 below = (juce::int64{ 0xffffffff } - 4096) / 8;
    constexpr juce::int64 past = (juce::int64{ 1 } << 29) + 12345;
    for (const auto frames : { below, past })
    {
        SCOPED_TRACE(frames);
        HeaderOnlyStream stream;
        {
            const auto sink = render::createAudioStreamWriter(stream, juce::File("/big.wav"),
                                                              { render::FileFormat::wav, 32 }, 48000.0, 2);
            // One silent 65536-frame chunk is reused for every write.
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
        EXPECT_GT(stream.length, frames * 8);
        const auto riff = std::string(stream.header.data(), 4);
        // past must be RF64. below may be either RIFF, whose size must then be exact, or RF64.
        if (frames == past)
            EXPECT_EQ(riff, "RF64");
        else if (riff == "RIFF")
            EXPECT_EQ(juce::ByteOrder::littleEndianInt(stream.header.data() + 4), stream.length - 8);
        else
            EXPECT_EQ(riff, "RF64");

        if (riff == "RF64")
        {
            // ds64: RIFF size, data size, sample count, all 64-bit, after "RF64", size, "WAVE", "ds64", size.
            const auto* ds64 = stream.header.data() + 20;
            EXPECT_EQ(std::string(stream.header.data() + 12, 4), "ds64");
            EXPECT_EQ(static_cast<juce::int64>(juce::ByteOrder::littleEndianInt64(ds64)), stream.length - 8);
            EXPECT_EQ(static_cast<juce::int64>(juce::ByteOrder::littleEndianInt64(ds64 + 8)), frames * 8);
            EXPECT_EQ(static_cast<juce::int64>(juce::ByteOrder::littleEndianInt64(ds64 + 16)), frames);
        }

        // Read back as the renderer reads its input.
        SF_VIRTUAL_IO io = { HeaderOnlyFile::length, HeaderOnlyFile::seek, HeaderOnlyFile::read, HeaderOnlyFile::write,
                             HeaderOnlyFile::tell };
        HeaderOnlyFile file{ stream };
        SF_INFO info = {};
        // libsndfile reads only through the callbacks, so the frame count must come from the
        // header alone.
        SNDFILE* handle = sf_open_virtual(&io, SFM_READ, &info, &file);
        ASSERT_NE(handle, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.frames, frames);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_FLOAT);
        sf_close(handle);
    }
}
