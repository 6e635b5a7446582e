/*
 * Drives the audio processor directly, block by block, and checks what reaches its engine and what
 * comes out. Parameters are set through the processor's value tree using fixture helpers. The
 * tests then read the record the processor passed to the engine and the engine's combs and ring
 * buffers, or compare the output bit for bit with a separately run engine, with other block sizes,
 * or with the mono and stereo layouts. Each test builds a new processor and calls prepareToPlay
 * before any block.
 */
#include "../support/SignalLevel.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using fixture::setParameter;

namespace
{
// Exact float equality: the engine must receive the tree's values unchanged, not recomputed.
void expectRecord(const zil::StereoMoorer::Parameters& actual, const zil::StereoMoorer::Parameters& expected)
{
    EXPECT_EQ(actual.freeze, expected.freeze);
    EXPECT_EQ(actual.dryWet, expected.dryWet);
    EXPECT_EQ(actual.combTime, expected.combTime);
    EXPECT_EQ(actual.variation, expected.variation);
    EXPECT_EQ(actual.feedback, expected.feedback);
}

// Builds the record in field order freeze, dryWet, combTime, variation, feedback from the tree's
// raw values. Freeze is derived from feedback alone and is true only at feedback 1 or above.
zil::StereoMoorer::Parameters recordFromTree(BrackwindAudioProcessor& processor)
{
    const float feedback = fixture::rawValue(processor, "feedback");
    return { feedback >= 1.0f, fixture::rawValue(processor, "dry_wet"), fixture::rawValue(processor, "comb_time"),
             fixture::rawValue(processor, "variation"), feedback };
}
} // namespace

TEST(BlockProcessing, PrepareBeforeAnyBlockUsesTheInitialRecord)
{
    BrackwindAudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);

    // Not the parameters' defaults: the first block replaces this record.
    const zil::StereoMoorer::Parameters initial{ false, 0.5f, 0.01f, 0.1f, 0.1f };
    // The processor's own copy and the engine's copy of the record must both match.
    expectRecord(processor.getEngineParameters(), initial);
    expectRecord(processor.getEngine().getParameters(), initial);
    for (const auto& comb : processor.getEngine().getCombsLeft())
    {
        // The comb gain equals the initial record's feedback of 0.1.
        EXPECT_EQ(comb.gain, 0.1f);
        EXPECT_EQ(comb.ringBuffer.getTargetDelay(), 2000);
    }
}

TEST(BlockProcessing, SampleRateIsTruncatedToWholeHertz)
{
    const struct
    {
        double hostRate;
        int engineRate;
    } cases[] = {
        { 44100.0, 44100 },
        { 44100.9, 44100 },
        { 88199.9, 88199 },
        { 192000.0, 192000 },
        { 767999.9, 767999 },
        // Rates no int holds, and nonsense from a broken host: the lowest rate below 1 Hz,
        // the highest (768 kHz) above it, never an allocation of gigabytes.
        { 0.5, 1 },
        { -48000.0, 1 },
        { std::numeric_limits<double>::quiet_NaN(), 1 },
        { -std::numeric_limits<double>::infinity(), 1 },
        { 1.0e6, 768000 },
        { 2147483648.0, 768000 },
        { 1.0e300, 768000 },
        { std::numeric_limits<double>::infinity(), 768000 },
    };
    // Truncation then clamping: 88199.9 gives 88199, and rates below 1 or above 768000, NaN and
    // infinities included, end at 1 or 768000. Both a comb and the right allpass are checked, so
    // every delay line gets the same rate.
    for (const auto& c : cases)
    {
        BrackwindAudioProcessor processor;
        processor.prepareToPlay(c.hostRate, 256);
        EXPECT_EQ(processor.getEngine().getCombsLeft()[0].ringBuffer.getSampleRate(), c.engineRate) << c.hostRate;
        EXPECT_EQ(processor.getEngine().getAllpassRight().ringBuffer.getSampleRate(), c.engineRate) << c.hostRate;
    }
}

TEST(BlockProcessing, EmptyBlockStillUpdatesTheEngine)
{
    BrackwindAudioProcessor processor;
    processor.prepareToPlay(44100.0, 512);
    setParameter(processor, "dry_wet", 0.25f);
    setParameter(processor, "comb_time", 0.5f);
    setParameter(processor, "variation", 0.3f);
    setParameter(processor, "feedback", 0.7f);

    // Zero frames of audio, yet the block must still pass the new parameters to the engine.
    juce::AudioBuffer<float> empty(2, 0);
    juce::MidiBuffer midi;
    processor.processBlock(empty, midi);

    const auto expected = recordFromTree(processor);
    expectRecord(processor.getEngineParameters(), expected);
    expectRecord(processor.getEngine().getParameters(), expected);
    // A comb on the right side must take the new feedback as its gain, not only the record.
    EXPECT_EQ(processor.getEngine().getCombsRight()[5].gain, expected.feedback);
}

TEST(BlockProcessing, FreezeOnlyAtFullFeedback)
{
    const struct
    {
        float feedback;
        bool frozen;
    } cases[] = { { 1.0f, true }, { 0.999f, false }, { 0.0f, false }, { 0.5f, false } };
    for (const auto& c : cases)
    {
        BrackwindAudioProcessor processor;
        processor.prepareToPlay(44100.0, 64);
        setParameter(processor, "feedback", c.feedback);
        juce::AudioBuffer<float> block(2, 64);
        block.clear();
        juce::MidiBuffer midi;
        processor.processBlock(block, midi);
        EXPECT_EQ(processor.getEngineParameters().freeze, c.frozen) << c.feedback;
        // A frozen comb's ring buffer leaves the Running state.
        EXPECT_EQ(processor.getEngine().getCombsLeft()[0].ringBuffer.getState() != zil::RingBuffer::State::Running,
                  c.frozen)
            << c.feedback;
    }
}

// The processor adds nothing of its own: its output is the engine's, frame by frame.
TEST(BlockProcessing, StereoAndMonoMatchTheEngineBitForBit)
{
    for (int channels : { 2, 1 })
    {
        SCOPED_TRACE(channels);
        BrackwindAudioProcessor processor;
        ASSERT_TRUE(fixture::setLayout(processor, channels));
        processor.prepareToPlay(48000.0, 256);
        // Starts from the same initial record and sample rate as a freshly prepared processor, so
        // the two run in step from the first sample.
        zil::StereoMoorer reference({ false, 0.5f, 0.01f, 0.1f, 0.1f });
        reference.prepare(48000);

        const auto left = fixture::noise(256 * 12, 1);
        const auto right = fixture::noise(256 * 12, 2);
        const float settings[][4] = { { 1.0f, 0.2f, 0.3f, 0.5f },
                                      { 0.6f, 0.05f, 0.9f, 0.95f },
                                      { 0.3f, 0.05f, 0.9f, 1.0f },
                                      { 0.8f, 1.5f, 0.0f, 0.2f } };
        juce::MidiBuffer midi;
        for (int block = 0; block < 12; ++block)
        {
            // The settings change every three blocks: blocks 0 to 2 use row 0, blocks 3 to 5 row
            // 1, and so on through row 3.
            fixture::setParameters(processor, settings[(block / 3) % 4]);

            juce::AudioBuffer<float> buffer(channels, 256);
            for (int i = 0; i < 256; ++i)
            {
                buffer.setSample(0, i, left[size_t(block * 256 + i)]);
                if (channels == 2)
                    buffer.setSample(1, i, right[size_t(block * 256 + i)]);
            }
            processor.processBlock(buffer, midi);

            // The reference receives the record after the processor's block, which works because
            // the processor read the same tree values at that block's start.
            reference.updateParameters(recordFromTree(processor));
            for (int i = 0; i < 256; ++i)
            {
                const float l = left[size_t(block * 256 + i)];
                const float r = channels == 2 ? right[size_t(block * 256 + i)] : l; // mono feeds both sides
                const auto expected = reference.processStereo({ l, r });
                ASSERT_EQ(buffer.getSample(0, i), expected[0]) << "block " << block << " sample " << i;
                if (channels == 2)
                {
                    ASSERT_EQ(buffer.getSample(1, i), expected[1]) << "block " << block << " sample " << i;
                }
            }
        }
    }
}

TEST(BlockProcessing, MidiIsIgnored)
{
    std::vector<std::vector<float>> outputs;
    for (bool withMidi : { false, true })
    {
        BrackwindAudioProcessor processor;
        processor.prepareToPlay(44100.0, 128);
        auto input = fixture::noise(128, 3);
        juce::AudioBuffer<float> buffer(2, 128);
        buffer.copyFrom(0, 0, input.data(), 128);
        buffer.copyFrom(1, 0, input.data(), 128);
        juce::MidiBuffer midi;
        if (withMidi)
        {
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 0);
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, 0), 10);
        }
        processor.processBlock(buffer, midi);
        // Only the left channel is compared: with the same audio in, any MIDI effect would differ
        // there.
        outputs.emplace_back(buffer.getReadPointer(0), buffer.getReadPointer(0) + 128);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(BlockProcessing, OutputDoesNotDependOnBlockSize)
{
    const std::vector<std::vector<int>> blockings = { { 1 }, { 17 }, { 512 }, { 3, 100, 1, 511, 64, 2048, 7 } };
    std::vector<std::vector<std::vector<float>>> results;
    for (const auto& blocking : blockings)
    {
        BrackwindAudioProcessor processor;
        // The prepared block size of 4096 covers the largest block, 2048, in the mixed blocking.
        processor.prepareToPlay(44100.0, 4096);
        setParameter(processor, "comb_time", 0.1f);
        setParameter(processor, "feedback", 0.8f);
        setParameter(processor, "variation", 0.4f);
        setParameter(processor, "dry_wet", 0.7f);
        std::vector<std::vector<float>> channels = { fixture::noise(44100 / 2, 4), fixture::noise(44100 / 2, 5) };
        fixture::process(processor, channels, blocking);
        results.push_back(std::move(channels));
    }
    for (size_t i = 1; i < results.size(); ++i)
        EXPECT_TRUE(results[i] == results[0]) << "blocking " << i;
}

TEST(BlockProcessing, EveryHostRateProducesFiniteAudio)
{
    for (double rate :
         { 1.0, 100.0, 8000.0, 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
    {
        BrackwindAudioProcessor processor;
        // Runs from 1 Hz up to 384 kHz, all within the clamped range.
        processor.prepareToPlay(rate, 512);
        setParameter(processor, "comb_time", 0.02f);
        setParameter(processor, "feedback", 0.9f);
        std::vector<std::vector<float>> channels = { fixture::noise(8192, 6), fixture::noise(8192, 7) };
        fixture::process(processor, channels, { 512 });
        setParameter(processor, "feedback", 1.0f);
        // The second pass freezes at feedback 1 and processes the first pass's output in place.
        fixture::process(processor, channels, { 512 });
        for (const auto& channel : channels)
            for (float s : channel)
                ASSERT_TRUE(std::isfinite(s)) << rate;
    }
}

TEST(BlockProcessing, NonFiniteInputDoesNotPoisonTheReverb)
{
    BrackwindAudioProcessor processor;
    processor.prepareToPlay(44100.0, 256);
    setParameter(processor, "comb_time", 0.05f);
    setParameter(processor, "feedback", 0.9f);

    std::vector<std::vector<float>> bad = { std::vector<float>(256, std::numeric_limits<float>::quiet_NaN()),
                                            std::vector<float>(256, std::numeric_limits<float>::infinity()) };
    // One block with NaN on the left and infinity on the right, then one second of noise that must
    // come out finite throughout.
    fixture::process(processor, bad, { 256 });
    std::vector<std::vector<float>> good = { fixture::noise(44100, 8), fixture::noise(44100, 9) };
    fixture::process(processor, good, { 256 });
    for (const auto& channel : good)
        for (float s : channel)
            ASSERT_TRUE(std::isfinite(s));
}

TEST(BlockProcessing, NonFiniteParameterValueKeepsThePreviousOne)
{
    BrackwindAudioProcessor processor;
    processor.prepareToPlay(44100.0, 256);
    setParameter(processor, "feedback", 0.5f);
    std::vector<std::vector<float>> channels = { fixture::noise(256, 10), fixture::noise(256, 11) };
    fixture::process(processor, channels, { 256 });
    const float before = processor.getEngineParameters().feedback;

    processor.treeState.getParameter("feedback")->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
    channels = { fixture::noise(4096, 12), fixture::noise(4096, 13) };
    fixture::process(processor, channels, { 256 });
    // The check is conditional because the tree may refuse NaN. Only when it stores NaN must the
    // engine keep the feedback from before.
    if (!std::isfinite(fixture::rawValue(processor, "feedback")))
    {
        EXPECT_EQ(processor.getEngineParameters().feedback, before);
    }
    for (const auto& channel : channels)
        for (float s : channel)
            ASSERT_TRUE(std::isfinite(s));
}

// The wrappers set a host's value on the audio thread and tell the value tree's listener
// later, on the message thread: what a block reads must not depend on when that runs. A
// value set back to its default is the host's, not the unsnapped default the tree starts
// with; untouched, the default is read as the tree holds it.
TEST(BlockProcessing, AHostsValueIsReadTheSameWheneverTheListenersHearOfIt)
{
    // Move 3 repeats move 2, and move 1 reaches full feedback, which freezes.
    const float moves[] = { 0.72f, 1.0f, 0.3f, 0.3f };
    // Each run tells the listeners after a different move, or never, and every run must read the
    // same values.
    for (const int toldAfter : { -1, 0, 1, 2, 3 }) // -1: never
    {
        SCOPED_TRACE(testing::Message() << "listeners told after move " << toldAfter);
        BrackwindAudioProcessor processor;
        processor.prepareToPlay(48000.0, 64);
        auto& feedback = *processor.treeState.getParameter(ParameterIds::feedback);
        std::vector<std::vector<float>> channels = { fixture::noise(64, 1), fixture::noise(64, 2) };
        fixture::process(processor, channels, { 64 });
        const float untouched = processor.getEngineParameters().feedback;
        // Before any move, the engine reads the tree's default exactly as the tree holds it.
        EXPECT_EQ(fixture::bitsOf(untouched), fixture::bitsOf(fixture::rawValue(processor, ParameterIds::feedback)));
        EXPECT_NE(fixture::bitsOf(untouched), fixture::bitsOf(0.3f)); // the tree's default is unsnapped

        for (int move = 0; move < 4; ++move)
        {
            feedback.setValueWithDeferredNotification(feedback.convertTo0to1(moves[move]));
            if (move == toldAfter)
                feedback.sendPendingValueChangedMessage();
            fixture::process(processor, channels, { 64 });
            // The value a host's normalised position stands for, after a round trip through the
            // range, not the raw move value.
            const float expected = feedback.convertFrom0to1(feedback.convertTo0to1(moves[move]));
            EXPECT_EQ(fixture::bitsOf(processor.getEngineParameters().feedback), fixture::bitsOf(expected))
                << "move " << move;
        }
    }
}

TEST(BlockProcessing, DenormalsAreFlushedOnlyDuringTheBlock)
{
    BrackwindAudioProcessor processor;
    processor.prepareToPlay(44100.0, 16);
    // With dry_wet at 0, the output would be the denormal input itself unless denormals are
    // flushed during the block.
    setParameter(processor, "dry_wet", 0.0f); // the output is the input itself, weighted by exactly 1

    const float denormal = 1.0e-40f;
    ASSERT_EQ(std::fpclassify(denormal), FP_SUBNORMAL);
    juce::AudioBuffer<float> buffer(2, 16);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 16; ++i)
            buffer.setSample(ch, i, denormal);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(buffer.getSample(0, i), 0.0f) << i;

    // The caller's floating-point mode is back afterwards.
    volatile float tiny = 1.0e-38f;
    EXPECT_EQ(std::fpclassify(tiny * 0.01f), FP_SUBNORMAL);
}

// A mono instance feeds its signal to both engine inputs: it sounds exactly as the
// left side of a stereo instance fed the same signal on both sides.
TEST(BlockProcessing, MonoEqualsTheLeftOfStereoFedOnBothSides)
{
    BrackwindAudioProcessor mono;
    BrackwindAudioProcessor stereo;
    ASSERT_TRUE(fixture::setLayout(mono, 1));
    ASSERT_TRUE(fixture::setLayout(stereo, 2));
    mono.prepareToPlay(44100.0, 512);
    stereo.prepareToPlay(44100.0, 512);

    const float settings[][4] = {
        { 1.0f, 0.05f, 1.0f, 0.7f }, { 0.6f, 0.3f, 0.5f, 0.9f }, { 0.8f, 0.3f, 0.7f, 1.0f }, { 1.0f, 1.2f, 0.0f, 0.4f }
    };
    // The same two processors run all eight rounds, cycling through the settings twice, so the
    // reverb state carries over between rounds and changes of settings.
    for (int round = 0; round < 8; ++round)
    {
        for (auto* processor : { &mono, &stereo })
            fixture::setParameters(*processor, settings[round % 4]);
        const auto signal = fixture::noise(3000, static_cast<unsigned>(20 + round));
        std::vector<std::vector<float>> monoChannels = { signal };
        std::vector<std::vector<float>> stereoChannels = { signal, signal };
        fixture::process(mono, monoChannels, { 512, 77 });
        fixture::process(stereo, stereoChannels, { 512, 77 });
        // Only the left channel is compared, since the mono instance has no right.
        for (size_t i = 0; i < signal.size(); ++i)
            ASSERT_EQ(fixture::bitsOf(monoChannels[0][i]), fixture::bitsOf(stereoChannels[0][i]))
                << "round " << round << " sample " << i;
    }
}

// With variation 1 pairs 2 to 5 swap sides: a mono signal that fed only the left
// engine input would lose most of its wet level.
TEST(BlockProcessing, MonoWetLevelDoesNotDependOnVariation)
{
    std::vector<double> levels;
    for (float variation : { 0.0f, 1.0f })
    {
        BrackwindAudioProcessor processor;
        ASSERT_TRUE(fixture::setLayout(processor, 1));
        processor.prepareToPlay(48000.0, 512);
        fixture::setParameters(processor, { 1.0f, 0.05f, variation, 0.7f });
        std::vector<std::vector<float>> channels = { fixture::noise(48000, 30) };
        fixture::process(processor, channels, { 512 });
        // RMS level in dB over one second at 48 kHz of fully wet output.
        levels.push_back(brackwind::level::rmsDb(channels[0].data(), channels[0].size()));
    }
    EXPECT_GT(levels[0], -40.0); // the reverb sounds
    // Setting variation to 1 may change the mono wet level by at most 1 dB.
    EXPECT_NEAR(levels[1], levels[0], 1.0);
}
