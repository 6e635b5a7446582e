// The built brackwind-render run on the built Brackwind.vst3, as a user runs it.

#include "BuildTree.h"
#include "PluginHost.h"
#include "PresetFiles.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
using testing_support::readAudio;
using testing_support::runRenderer;

// All test inputs are written at this rate, and the output lengths below are counted in frames at
// it: a 0.25 s tail is 12000 frames.
constexpr double rate = 48000.0;
constexpr int inputLength = 24000; // 0.5 s

// Each test gets a fresh temporary directory holding mono.wav and stereo.wav. These are 32-bit
// WAVs of inputLength frames, and the same signals are kept in inputs so that renders can be
// compared with them bit for bit.
class EndToEnd : public testing::Test
{
protected:
    void SetUp() override
    {
        for (const int channels : { 1, 2 })
        {
            // inputs is keyed by channel count, 1 or 2, and tests index it with inputs[channels].
            inputs[channels] = testing_support::testSignal(channels, inputLength, rate);
            testing_support::writeAudio(inputFile(channels), inputs[channels], rate, 32);
        }
    }

    juce::File inputFile(int channels) const { return directory.file(channels == 1 ? "mono.wav" : "stereo.wav"); }
    juce::String path(const char* name) const { return directory.file(name).getFullPathName(); }

    // Runs the renderer on the built bundle; a later --plugin in arguments wins.
    testing_support::RunResult run(const juce::StringArray& arguments) const
    {
        // Passing the built bundle explicitly keeps these runs from depending on the bundle search
        // order tested at the end of the file.
        juce::StringArray all{ "--plugin", BRACKWIND_VST3_BUNDLE };
        all.addArray(arguments);
        return runRenderer(all);
    }

    testing_support::RunResult renderStereo(const char* output, const juce::StringArray& options) const
    {
        // The input comes first, then the output, then the options.
        juce::StringArray arguments{ inputFile(2).getFullPathName(), path(output) };
        arguments.addArray(options);
        return run(arguments);
    }

    testing_support::TemporaryDirectory directory;
    std::map<int, juce::AudioBuffer<float>> inputs;
};

// Where output first differs from expected (over expected's length), or -1.
int firstDifference(const juce::AudioBuffer<float>& output, const juce::AudioBuffer<float>& expected, int from = 0)
{
    // The scan goes frame by frame and checks every channel at a frame before moving on, so the
    // result is a frame index. output must have at least expected's frames and channels, because
    // getSample is called on it with expected's bounds.
    for (int i = from; i < expected.getNumSamples(); ++i)
        for (int channel = 0; channel < expected.getNumChannels(); ++channel)
            if (output.getSample(channel, i) != expected.getSample(channel, i))
                return i;
    return -1;
}

// True when every sample of every channel from start to the end is exactly zero; it checks that
// the tail after a fully dry render is pure silence.
bool silentFrom(const juce::AudioBuffer<float>& buffer, int start)
{
    return buffer.getMagnitude(start, buffer.getNumSamples() - start) == 0.0f;
}

void expectSucceeded(const testing_support::RunResult& result)
{
    // stderr goes into the failure message, so a failing run shows why it failed.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, ""); // short renders show no progress and nothing else
}

juce::AudioProcessorParameter* parameterNamed(juce::AudioPluginInstance& instance, const juce::String& name)
{
    // The bypass parameter is skipped, so only the plug-in's own parameters can match; names are
    // compared at up to 100 characters, and nullptr is returned when none matches.
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter() && parameter->getName(100) == name)
            return parameter;
    return nullptr;
}
} // namespace

TEST_F(EndToEnd, RendersAStereoFileAndItsReverbTail)
{
    // Half wet with a 0.05 s comb and feedback 0.7, so the reverb is heard both during the input
    // and in the tail.
    const auto result = renderStereo("out.wav", { "--dry-wet", "0.5", "--comb-time", "0.05", "--feedback", "0.7" });
    expectSucceeded(result);
    EXPECT_NE(result.out.find(path("out.wav").toStdString()), std::string::npos) << result.out;

    const auto wav = readAudio(directory.file("out.wav"));
    EXPECT_EQ(wav.sampleRate, rate);
    EXPECT_EQ(wav.bits, 32);
    EXPECT_TRUE(wav.floatingPoint);
    ASSERT_EQ(wav.samples.getNumChannels(), 2);
    // That is 24000 input frames plus 96000 tail frames, 120000 in all.
    ASSERT_EQ(wav.samples.getNumSamples(), inputLength + 2 * 48000); // the default tail is 2 s

    EXPECT_GT(testing_support::rms(wav.samples, 0, inputLength), 0.05);
    // Any differing frame shows that the plug-in changed the signal.
    EXPECT_NE(firstDifference(wav.samples, inputs[2]), -1) << "the input came back unprocessed";
    // The input ended at 0.5 s; the reverb still sounds in the second after 1 s.
    EXPECT_GT(testing_support::rms(wav.samples, 48000, 48000), 1e-3);
    // A successful render must leave no temporary files matching *.tmp-* beside its output.
    EXPECT_TRUE(directory.path().findChildFiles(juce::File::findFiles, false, "*.tmp-*").isEmpty());
}

// Fully dry renders must reproduce the input exactly and add only silence, whatever the block size
// or the feedback.
TEST_F(EndToEnd, DryWetZeroGivesTheInputBackBitForBit)
{
    // Neither 512 nor 17 divides 24000, so each run ends on a partial block.
    const std::pair<int, const char*> cases[] = { { 2, "512" }, { 1, "17" } };
    for (const auto& [channels, block] : cases)
    {
        SCOPED_TRACE(testing::Message() << channels << " ch, block " << block);
        const auto output = directory.file("dry.wav");
        // Feedback 0.9 would make a loud, long tail if any wet signal leaked through.
        expectSucceeded(run({ inputFile(channels).getFullPathName(), output.getFullPathName(), "--dry-wet", "0",
                              "--feedback", "0.9", "--block", block, "--tail", "0.25" }));

        const auto wav = readAudio(output);
        ASSERT_EQ(wav.samples.getNumChannels(), channels);
        // --tail 0.25 at 48 kHz adds 12000 frames.
        ASSERT_EQ(wav.samples.getNumSamples(), inputLength + 12000);
        EXPECT_EQ(firstDifference(wav.samples, inputs[channels]), -1);
        EXPECT_TRUE(silentFrom(wav.samples, inputLength));
    }
}

TEST_F(EndToEnd, AutomationTakesEffectAtItsSample)
{
    // 0.1 s is sample 4800, inside the tenth block of 512: all dry from there on.
    const auto automation = directory.file("moves.txt");
    // Each automation line holds a time in seconds, a parameter id and a value; a line starting
    // with # is ignored.
    ASSERT_TRUE(automation.replaceWithText("# dry from 0.1 s on\n0.1 dry_wet 0\n"));
    expectSucceeded(
        renderStereo("moved.wav", { "--dry-wet", "1", "--comb-time", "0.01", "--feedback", "0.5", "--block", "512",
                                    "--tail", "0.1", "--automation", automation.getFullPathName() }));

    const auto wav = readAudio(directory.file("moved.wav"));
    // --tail 0.1 adds 4800 frames.
    ASSERT_EQ(wav.samples.getNumSamples(), inputLength + 4800);
    // Frame 4799 is still fully wet, so it must be the first frame that differs from the input.
    EXPECT_EQ(firstDifference(wav.samples, inputs[2], 4799), 4799);
    // From frame 4800 on every frame equals the input. The change therefore lands on its exact
    // sample, not at the start of the tenth block (4608) or of the next one (5120).
    EXPECT_EQ(firstDifference(wav.samples, inputs[2], 4800), -1);
    // With the mix fully dry from 4800 on, none of the earlier reverb reaches the tail.
    EXPECT_TRUE(silentFrom(wav.samples, inputLength));
}

TEST_F(EndToEnd, SavedStateIsRestoredAndOptionsOverrideIt)
{
    const auto state = directory.file("dry.state");
    // Renders fully dry and writes the plug-in's state to dry.state.
    expectSucceeded(renderStereo("first.wav", { "--dry-wet", "0", "--save-state", state.getFullPathName() }));

    juce::MemoryBlock blob;
    ASSERT_TRUE(state.loadFileAsData(blob));
    // The layout checked below is four magic bytes, a 32-bit little-endian length, the XML text,
    // then a zero byte; the 9 is those 4 + 4 + 1 bytes of framing.
    ASSERT_GT(blob.getSize(), 9u);
    const auto* bytes = static_cast<const char*>(blob.getData());
    EXPECT_EQ(std::string(bytes, 4), "VC2!");
    // The length field counts only the XML text, not the 8-byte header or the trailing zero.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), blob.getSize() - 9);
    EXPECT_EQ(bytes[blob.getSize() - 1], 0);
    // JUCE's getXmlFromBinary must be able to read the saved state.
    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("Parameters"));
    const auto* dryWet = xml->getChildByAttribute("id", "dry_wet");
    ASSERT_NE(dryWet, nullptr);
    EXPECT_EQ(dryWet->getDoubleAttribute("value", -1.0), 0.0);

    // The restored state alone is fully dry, so the render must equal the input.
    expectSucceeded(renderStereo("restored.wav", { "--state", state.getFullPathName(), "--tail", "0.1" }));
    EXPECT_EQ(firstDifference(readAudio(directory.file("restored.wav")).samples, inputs[2]), -1);

    // An option given beside --state takes precedence: --dry-wet 1 makes the output differ from
    // the input.
    expectSucceeded(
        renderStereo("overridden.wav", { "--state", state.getFullPathName(), "--dry-wet", "1", "--tail", "0.1" }));
    EXPECT_NE(firstDifference(readAudio(directory.file("overridden.wav")).samples, inputs[2]), -1);
}

TEST_F(EndToEnd, RestoresPresetsAndHostStatesFromOtherHosts)
{
    // A .vstpreset and a JUCE host's saved state of an instance set fully dry.
    juce::MemoryBlock preset, hostState;
    {
        // The plug-in is loaded in-process at 48 kHz, with blocks of 512 and two channels, so the
        // test can save states the way another host would.
        auto instance = host::loadPlugin(juce::File(BRACKWIND_VST3_BUNDLE), rate, 512, 2);
        auto* dryWet = parameterNamed(*instance, "dry_wet");
        ASSERT_NE(dryWet, nullptr);
        dryWet->setValueNotifyingHost(0.0f);
        juce::AudioBuffer<float> block(2, 512);
        block.clear();
        juce::MidiBuffer midi;
        // One silent block is processed after the parameter change and before either state is
        // taken.
        instance->processBlock(block, midi);

        preset = host::vst3Preset(*instance);
        instance->getStateInformation(hostState);
    }
    // A .vstpreset must begin with the four bytes VST3.
    ASSERT_GT(preset.getSize(), 4u);
    ASSERT_EQ(std::memcmp(preset.getData(), "VST3", 4), 0);

    const std::pair<const char*, juce::MemoryBlock*> cases[] = { { "dry.vstpreset", &preset },
                                                                 { "dry.hoststate", &hostState } };
    // Each saved form must restore the dry setting and so give the input back unchanged.
    for (const auto& [name, data] : cases)
    {
        SCOPED_TRACE(name);
        const auto file = directory.file(name);
        ASSERT_TRUE(file.replaceWithData(data->getData(), data->getSize()));
        expectSucceeded(renderStereo("restored.wav", { "--state", file.getFullPathName(), "--tail", "0.1" }));
        EXPECT_EQ(firstDifference(readAudio(directory.file("restored.wav")).samples, inputs[2]), -1);
    }
}

TEST_F(EndToEnd, RateResamplesAndBitsSetTheSampleFormat)
{
    const auto input = directory.file("in44.wav");
    // A 0.5 s mono input at 44100 Hz with 16-bit samples.
    testing_support::writeAudio(input, testing_support::testSignal(1, 22050, 44100.0), 44100.0, 16);
    const auto output = directory.file("out48.wav");
    expectSucceeded(
        run({ input.getFullPathName(), output.getFullPathName(), "--rate", "48000", "--bits", "24", "--tail", "0.5" }));

    const auto wav = readAudio(output);
    EXPECT_EQ(wav.sampleRate, 48000.0);
    EXPECT_EQ(wav.bits, 24);
    EXPECT_FALSE(wav.floatingPoint);
    EXPECT_EQ(wav.samples.getNumChannels(), 1);
    // Resampled to 48 kHz, the 22050 input frames become 24000, and the 0.5 s tail adds another
    // 24000.
    EXPECT_EQ(wav.samples.getNumSamples(), 24000 + 24000);
}

// Every lossless format and bit depth is checked in mono and stereo, then each lossy format with a
// looser bar.
TEST_F(EndToEnd, EachOutputFormatHoldsTheRenderWithinItsQuantisation)
{
    const std::tuple<const char*, const char*, int, bool> cases[] = {
        // name, --bits (empty: the format's default), bits read back, float
        { "out.wav", "", 32, true },       { "out16.wav", "16", 16, false },  { "out24.wav", "24", 24, false },
        { "out.flac", "", 24, false },     { "out16.flac", "16", 16, false }, { "out.aif", "", 24, false },
        { "out16.aiff", "16", 16, false },
    };
    // The lossy ones hold it within what their codecs lose.
    const char* lossy[] = { "out.ogg", "out.opus", "out.mp3" };
    for (const int channels : { 1, 2 })
        for (const auto& [name, bits, expectedBits, floatingPoint] : cases)
        {
            SCOPED_TRACE(juce::String(name) + " " + juce::String(channels) + " ch");
            // Fully dry, the render is the input itself, quantised by the format.
            juce::StringArray arguments{
                inputFile(channels).getFullPathName(), path(name), "--dry-wet", "0", "--tail", "0.25"
            };
            // An empty --bits entry leaves the option out, so the format's own default depth is
            // used.
            if (juce::String(bits).isNotEmpty())
                arguments.addArray({ "--bits", bits });
            const auto result = run(arguments);
            expectSucceeded(result);

            const auto read = readAudio(directory.file(name));
            EXPECT_EQ(read.sampleRate, rate);
            EXPECT_EQ(read.bits, expectedBits);
            EXPECT_EQ(read.floatingPoint, floatingPoint);
            ASSERT_EQ(read.samples.getNumChannels(), channels);
            ASSERT_EQ(read.samples.getNumSamples(), inputLength + 12000);
            // For integer formats one quantisation step is 2^(1 - bits) of full scale; 16 bits
            // gives 2^-15, about 3.05e-5. Float output must match exactly, with a step of 0.
            const float step = floatingPoint ? 0.0f : std::ldexp(1.0f, 1 - expectedBits);
            float worst = 0.0f;
            for (int channel = 0; channel < channels; ++channel)
                for (int i = 0; i < inputLength; ++i)
                    worst = std::max(
                        worst, std::abs(read.samples.getSample(channel, i) - inputs[channels].getSample(channel, i)));
            EXPECT_LE(worst, step);
            EXPECT_TRUE(silentFrom(read.samples, inputLength));
        }
    for (const int channels : { 1, 2 })
        for (const auto* name : lossy)
        {
            SCOPED_TRACE(juce::String(name) + " " + juce::String(channels) + " ch");
            const auto result = run({ inputFile(channels).getFullPathName(), path(name), "--dry-wet", "0", "--tail",
                                      "0.25", "--quality", "0.8" });
            expectSucceeded(result);
            // The renderer's summary on stdout must report the quality it used, and the match
            // includes the closing parenthesis.
            EXPECT_NE(result.out.find("at quality 0.8)"), std::string::npos) << result.out;

            // Lossy files are read through decodeAudio rather than readAudio.
            const auto read = testing_support::decodeAudio(directory.file(name));
            EXPECT_EQ(read.sampleRate, rate);
            ASSERT_EQ(read.samples.getNumChannels(), channels);
            ASSERT_EQ(read.samples.getNumSamples(), inputLength + 12000);
            // Lossy output is held only to a signal-to-noise above 10 against the original input.
            EXPECT_GT(testing_support::signalToNoise(read.samples, inputs[channels]), 10.0);
        }
}

TEST_F(EndToEnd, ReadsAdpcmAndCompressedInputsThatOnceRenderedOnlyTheTail)
{
    // IMA and Microsoft ADPCM WAVs (made by libsndfile), an Opus file, and an MP3: fully dry,
    // the render gives back what the decoder makes of the input.
    const std::pair<const char*, int> cases[] = {
        { "ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM },
        { "ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM },
        { "in.opus", SF_FORMAT_OGG | SF_FORMAT_OPUS },
        { "in.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III },
    };
    for (const auto& [name, format] : cases)
    {
        SCOPED_TRACE(name);
        const auto input = directory.file(name);
        // Each input is the stereo test signal written with libsndfile in the listed format.
        testing_support::writeWithSndfile(input, inputs[2], rate, format);
        const auto decoded = testing_support::decodeAudio(input);
        // The decoded length may exceed inputLength; this only requires that no frames are lost.
        ASSERT_GE(decoded.samples.getNumSamples(), inputLength);

        const auto output = directory.file("from-compressed.wav");
        expectSucceeded(run({ input.getFullPathName(), output.getFullPathName(), "--dry-wet", "0", "--tail", "0.1" }));
        const auto wav = readAudio(output);
        ASSERT_EQ(wav.samples.getNumChannels(), 2);
        // The output length follows the decoded length, plus 4800 frames of tail.
        ASSERT_EQ(wav.samples.getNumSamples(), decoded.samples.getNumSamples() + 4800);
        // The render must match the decoded samples bit for bit, and the decoded signal must still
        // be close to the original.
        EXPECT_EQ(firstDifference(wav.samples, decoded.samples), -1);
        EXPECT_GT(testing_support::signalToNoise(wav.samples, inputs[2]), 10.0);
    }
}

TEST_F(EndToEnd, WithoutAnInputTheDemoIsRendered)
{
    const auto output = directory.file("demo.wav");
    // With only an output path and no input, the renderer renders the demo signal.
    const auto result = run({ output.getFullPathName() });
    expectSucceeded(result);
    EXPECT_NE(result.out.find("the demo"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find(output.getFullPathName().toStdString()), std::string::npos) << result.out;

    const auto wav = readAudio(output);
    EXPECT_EQ(wav.sampleRate, 48000.0);
    ASSERT_EQ(wav.samples.getNumChannels(), 2);
    ASSERT_EQ(wav.samples.getNumSamples(), 6 * 48000); // 4 s of demo and the 2 s tail
    EXPECT_GT(testing_support::rms(wav.samples, 0, 4 * 48000), 0.01);
    // The second after the demo ends must still hold reverb.
    EXPECT_GT(testing_support::rms(wav.samples, 4 * 48000, 48000), 1e-4);
}

// Every failing run must exit non-zero, print one line on stderr and nothing on stdout, leave
// out.wav as it was, and create no new or temporary files.
TEST_F(EndToEnd, FailuresSayWhyInOneLineAndLeaveTheOutputAlone)
{
    const auto output = directory.file("out.wav");
    // The output already exists with text content, and no failure may change it.
    const juce::String precious = "an earlier render, not to be lost";
    ASSERT_TRUE(output.replaceWithText(precious));
    ASSERT_TRUE(directory.file("notes.wav").replaceWithText("not audio"));
    // A three-channel input, which the renderer refuses.
    testing_support::writeAudio(directory.file("quad.wav"), testing_support::testSignal(3, 100, rate), rate, 16);
    // An empty directory with a bundle's name.
    ASSERT_TRUE(directory.file("Fake.vst3").createDirectory());
    // The second line sets feedback to 2, outside its range, and the error must name that line of
    // the file.
    ASSERT_TRUE(directory.file("moves.txt").replaceWithText("0 dry_wet 0.5\n1 feedback 2\n"));
    // Bare XML with none of the binary framing.
    ASSERT_TRUE(directory.file("garbage.state").replaceWithText("<Parameters/>"));
    // A plain file, used later as if it were a directory.
    ASSERT_TRUE(directory.file("file.txt").replaceWithText("x"));
    const auto stereo = inputFile(2).getFullPathName();
    const auto out = output.getFullPathName();

    // Inputs cut short, and one whose header claims 50 MHz.
    juce::MemoryBlock wavBytes;
    ASSERT_TRUE(inputFile(2).loadFileAsData(wavBytes));
    // Stereo 32-bit data takes 8 bytes per frame, so subtracting 24000 * 8 leaves the size of
    // everything but the samples.
    const auto wavData = static_cast<juce::int64>(wavBytes.getSize()) - inputLength * 8;
    ASSERT_TRUE(
        directory.file("cut.wav").replaceWithData(wavBytes.getData(), static_cast<size_t>(wavData + 8000 * 8 + 5)));
    testing_support::writeAudio(directory.file("whole.aif"), inputs[2], rate, 24, "aiff");
    juce::MemoryBlock aiffBytes;
    ASSERT_TRUE(directory.file("whole.aif").loadFileAsData(aiffBytes));
    // 24-bit stereo AIFF takes 6 bytes per frame, so dropping 6000 bytes removes 1000 frames and
    // leaves 23000.
    ASSERT_TRUE(directory.file("cut.aif").replaceWithData(aiffBytes.getData(), aiffBytes.getSize() - 6 * 1000));
    testing_support::writeAudio(directory.file("whole.flac"), inputs[2], rate, 16, "flac");
    juce::MemoryBlock flacBytes;
    ASSERT_TRUE(directory.file("whole.flac").loadFileAsData(flacBytes));
    // Keeps two thirds of the FLAC bytes; this shortfall is found only while decoding and is
    // checked after the table.
    ASSERT_TRUE(directory.file("cut.flac").replaceWithData(flacBytes.getData(), flacBytes.getSize() * 2 / 3));
    // A header that claims 50 MHz, and an encoding no decoder knows (tag 0x2000, AC-3
    // in WAV: once a silent tail and exit 0).
    const juce::uint32 fast = juce::ByteOrder::swapIfBigEndian(juce::uint32{ 50000000 });
    // The rate goes in as 4 bytes at offset 12 of the fmt chunk, and the format tag below as 2
    // bytes at offset 8.
    testing_support::patchWavFmt(inputFile(2), directory.file("fast.wav"), 12, &fast, 4);
    const juce::uint16 tag = juce::ByteOrder::swapIfBigEndian(juce::uint16{ 0x2000 });
    testing_support::patchWavFmt(inputFile(2), directory.file("unknown-encoding.wav"), 8, &tag, 2);

    // States the plug-in refuses: another root element, and a host's saved state
    // whose plug-in state the plug-in would refuse.
    const auto blob = [](const juce::String& xml)
    {
        // Builds a state blob in the layout checked in SavedStateIsRestoredAndOptionsOverrideIt: a
        // 32-bit magic value, the UTF-8 byte count, the text and a zero byte.
        juce::MemoryBlock data;
        juce::MemoryOutputStream stream(data, false);
        stream.writeInt(0x21324356);
        stream.writeInt(static_cast<int>(xml.getNumBytesAsUTF8()));
        stream.write(xml.toRawUTF8(), xml.getNumBytesAsUTF8());
        stream.writeByte(0);
        // The stream writes into data, so it is flushed before data is returned.
        stream.flush();
        return data;
    };
    const auto writeBlob = [&](const char* name, const juce::MemoryBlock& data)
    { ASSERT_TRUE(directory.file(name).replaceWithData(data.getData(), data.getSize())); };
    writeBlob("other.state", blob("<Settings><PARAM id=\"dry_wet\" value=\"0\"/></Settings>"));
    {
        // A JUCE host state that wraps, base64-encoded in an IComponent element, a plug-in state
        // with the wrong root element.
        juce::XmlElement hostState("VST3PluginState");
        const auto inner = blob("<Settings><PARAM id=\"dry_wet\" value=\"0\"/></Settings>");
        hostState.createNewChildElement("IComponent")->addTextElement(inner.toBase64Encoding());
        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary(hostState, data);
        writeBlob("damaged.hoststate", data);
    }
    {
        // A .vstpreset (header, chunk list) whose component state lacks its closing tag.
        const auto inner = blob("<Parameters><PARAM id=\"dry_wet\" value=\"0\"/>");
        // The header holds the magic, version 1, a 32-character class ID of zeros and the 64-bit
        // offset of the chunk list. The component data follows at offset 48, which is 4 + 4 + 32 +
        // 8.
        juce::MemoryOutputStream preset;
        preset.write("VST3", 4);
        preset.writeInt(1);
        preset.write(juce::String::repeatedString("0", 32).toRawUTF8(), 32);
        preset.writeInt64(48 + static_cast<juce::int64>(inner.getSize()));
        preset.write(inner.getData(), inner.getSize());
        // The chunk list has one entry, Comp, at offset 48 with the inner state's size.
        preset.write("List", 4);
        preset.writeInt(1);
        preset.write("Comp", 4);
        preset.writeInt64(48);
        preset.writeInt64(static_cast<juce::int64>(inner.getSize()));
        writeBlob("damaged.vstpreset", preset.getMemoryBlock());
    }

    // Each case gives the arguments, the exit code (2 for rejected option values, 1 for inputs,
    // bundles, states or outputs that fail) and the message after the error prefix.
    const struct
    {
        juce::StringArray arguments;
        int exitCode;
        juce::String message;
    } cases[] = {
        { { path("missing.wav"), out }, 1, "input " + path("missing.wav") + ": no such file" },
        { { path("notes.wav"), out },
          1,
          "input " + path("notes.wav") + ": not an audio file the renderer can decode (Format not recognised)" },
        { { path("unknown-encoding.wav"), out },
          1,
          "input " + path("unknown-encoding.wav") +
              ": not an audio file the renderer can decode (Error in WAV/W64/RF64 file. Malformed 'fmt ' chunk)" },
        { { stereo, path("new.opus"), "--rate", "44100" },
          1,
          "cannot write " + path("new.opus") +
              ": Opus at quality 0.6 at 44100 Hz, 2 ch: Opus only supports sample rates of 8000, 12000, 16000, "
              "24000, and 48000" },
        { { path("quad.wav"), out },
          1,
          "input " + path("quad.wav") + ": 3 channels; only mono and stereo are supported" },
        { { stereo, out, "--comb-time", "5" }, 2, "--comb-time 5: out of range 0.01 to 3.9" },
        { { stereo, out, "--bits", "12" }, 2, "--bits 12: must be 16, 24 or 32" },
        { { stereo, out, "--plugin", path("Nowhere.vst3") },
          1,
          "plug-in " + path("Nowhere.vst3") + ": no such bundle" },
        { { stereo, out, "--plugin", path("Fake.vst3") },
          1,
          "plug-in " + path("Fake.vst3") + ": not a loadable VST3 bundle" },
        { { stereo, path("new.wav"), "--plugin", path("Fake.vst3") },
          1,
          "plug-in " + path("Fake.vst3") + ": not a loadable VST3 bundle" },
        { { stereo, out, "--automation", path("moves.txt") },
          1,
          path("moves.txt") + ":2: feedback 2: out of range 0 to 1" },
        { { stereo, out, "--state", path("garbage.state") },
          1,
          "state " + path("garbage.state") + ": not a saved Brackwind state or .vstpreset file" },
        { { stereo, out, "--state", path("missing.state") }, 1, "state " + path("missing.state") + ": no such file" },
        { { stereo, path("file.txt/out.wav") },
          1,
          "cannot write " + path("file.txt/out.wav") + ": no such directory " + path("file.txt") },
        { { stereo, out, "--save-state", path("out.wav/s.state") },
          1,
          "cannot write " + path("out.wav/s.state") + ": no such directory " + path("out.wav") },
        { { path("cut.wav"), out },
          1,
          "input " + path("cut.wav") +
              ": holds 8000 of the 24000 frames its header promises (the file is cut "
              "short or damaged)" },
        { { path("cut.aif"), out },
          1,
          "input " + path("cut.aif") +
              ": holds 23000 of the 24000 frames its header promises (the file is cut "
              "short or damaged)" },
        { { path("fast.wav"), out },
          1,
          "input " + path("fast.wav") +
              ": sample rate 50000000 Hz is outside the 8000 to 384000 Hz the renderer "
              "takes" },
        { { stereo, out, "--save-state", out }, 2, "--save-state " + out + ": is the output file" },
        { { stereo, out, "--save-state", stereo }, 2, "--save-state " + stereo + ": is the input file" },
        { { stereo, path("new.flac"), "--bits", "32" }, 2, "--bits 32: FLAC takes 16 or 24" },
        { { stereo, path("new.aiff"), "--bits", "32" }, 2, "--bits 32: AIFF takes 16 or 24" },
        { { stereo, out, "--state", path("other.state") },
          1,
          "state " + path("other.state") + ": holds <Settings>, not Brackwind's <Parameters>" },
        { { stereo, out, "--state", path("damaged.hoststate") },
          1,
          "state " + path("damaged.hoststate") + ": holds a Brackwind state the plug-in refuses (damaged)" },
        { { stereo, out, "--state", path("damaged.vstpreset") },
          1,
          "state " + path("damaged.vstpreset") + ": holds a Brackwind state the plug-in refuses (damaged)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.arguments.joinIntoString(" "));
        const auto result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        // stderr must be exactly one line: the program name, "error:" and the message.
        EXPECT_EQ(result.err, ("brackwind-render: error: " + c.message + "\n").toStdString());
        EXPECT_EQ(result.out, "");
        // The existing output must survive every failure untouched.
        EXPECT_EQ(output.loadFileAsString(), precious);
        // A failed run must not create outputs that did not exist before.
        for (const auto* name : { "new.wav", "new.flac", "new.aiff", "new.opus" })
            EXPECT_FALSE(directory.file(name).exists()) << name;
        EXPECT_TRUE(directory.path().findChildFiles(juce::File::findFiles, false, "*.tmp-*").isEmpty());
    }

    // Found only while decoding: the render stops there, and the output is still untouched.
    const auto flacResult = run({ path("cut.flac"), out });
    EXPECT_EQ(flacResult.exitCode, 1);
    EXPECT_EQ(flacResult.err.rfind("brackwind-render: error: input " + path("cut.flac").toStdString() + ": ", 0), 0u)
        << flacResult.err;
    EXPECT_NE(flacResult.err.find(" of the 24000 frames its header promises"), std::string::npos) << flacResult.err;
    // Exactly one newline, so the failure is reported in a single line.
    EXPECT_EQ(std::count(flacResult.err.begin(), flacResult.err.end(), '\n'), 1);
    EXPECT_EQ(output.loadFileAsString(), precious);
    EXPECT_TRUE(directory.path().findChildFiles(juce::File::findFiles, false, "*.tmp-*").isEmpty());

    // A processing instruction inside the tree, on which JUCE's own parser loops
    // forever: the plug-in's parser either takes it or refuses it, and the render ends.
    writeBlob("instruction.state",
              blob("<?xml version=\"1.0\"?> <Parameters><?pi x?>text<PARAM id=\"dry_wet\" value=\"0\"/></Parameters>"));
    // Either outcome passes; the run must end, and on success the state must have been read as
    // fully dry.
    const auto instruction = run({ stereo, path("instruction.wav"), "--state", path("instruction.state") });
    if (instruction.exitCode == 0)
        EXPECT_EQ(firstDifference(readAudio(directory.file("instruction.wav")).samples, inputs[2]), -1);
    else
        EXPECT_EQ(instruction.err, "brackwind-render: error: state " + path("instruction.state").toStdString() +
                                       ": not a saved Brackwind state or .vstpreset file\n");

    // The crash input of JUCE's XML parser: refused in one line whatever the parser makes of it.
    const auto crash = juce::String("56433221c94300003c5061506172476d657a6572733e736961262372616d3e73"
                                    "6961262358000000000000000000000000000000000000000000000000000000"
                                    "00000000000000000000000000000000002626267272266b23303b72733e00");
    // The bytes are loaded from hex and written unchanged; only their count is checked.
    juce::MemoryBlock crashBytes;
    crashBytes.loadFromHexString(crash);
    ASSERT_EQ(crashBytes.getSize(), 95u);
    writeBlob("crash.state", crashBytes);
    const auto crashResult = run({ stereo, out, "--state", path("crash.state") });
    // Only exit code 1 and the message prefix are fixed, and the existing output must stay
    // untouched.
    EXPECT_EQ(crashResult.exitCode, 1);
    EXPECT_EQ(crashResult.err.rfind("brackwind-render: error: state " + path("crash.state").toStdString() + ": ", 0),
              0u)
        << crashResult.err;
    EXPECT_EQ(output.loadFileAsString(), precious);
}

TEST(PluginPath, TheBuiltBundleIsFoundFromTheBuildTreeTheProgramRunsIn)
{
    // This test program runs from the build tree, as the built brackwind-render does.
    ASSERT_TRUE(host::buildTree().has_value());
    EXPECT_TRUE(host::buildTree()->getChildFile("CMakeCache.txt").existsAsFile());
    // The bundle and preset folder found from the build tree must be the paths the build passed in
    // as macros.
    EXPECT_EQ(host::builtPluginPath(), juce::File(BRACKWIND_VST3_BUNDLE));
    EXPECT_EQ(host::builtPresetFolder(), juce::File(BRACKWIND_VST3_PRESET_DIR));
}

TEST(PluginPath, TheUsersBundleComesFirstThenTheSystemsThenTheBuiltOne)
{
    // A home and system folders of the test's own: what this machine has installed plays no part.
    const testing_support::TemporaryDirectory home, system;
    const juce::Array<juce::File> systemBundles{ system.file("local/Brackwind.vst3"),
                                                 system.file("lib/Brackwind.vst3") };
    // With no bundle in the home or system folders, the built bundle is the fallback.
    EXPECT_EQ(host::defaultPluginPath(home.path(), systemBundles), host::builtPluginPath());
    ASSERT_TRUE(systemBundles[1].createDirectory());
    // Each step creates one more bundle, moving up the order: the home .vst3 folder, then the
    // system list in order, then the built bundle.
    EXPECT_EQ(host::defaultPluginPath(home.path(), systemBundles), systemBundles[1]);
    ASSERT_TRUE(systemBundles[0].createDirectory());
    EXPECT_EQ(host::defaultPluginPath(home.path(), systemBundles), systemBundles[0]);
    ASSERT_TRUE(home.file(".vst3/Brackwind.vst3").createDirectory());
    EXPECT_EQ(host::defaultPluginPath(home.path(), systemBundles), home.file(".vst3/Brackwind.vst3"));
    // The default system list is /usr/local/lib/vst3 first, then /usr/lib/vst3.
    EXPECT_EQ(host::systemPluginPaths(), (juce::Array<juce::File>{ juce::File("/usr/local/lib/vst3/Brackwind.vst3"),
                                                                   juce::File("/usr/lib/vst3/Brackwind.vst3") }));
}
