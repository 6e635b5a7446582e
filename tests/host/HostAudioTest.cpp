/*
 * Checks the plug-in as loaded from its built bundle through the host support helpers: its audio
 * against zil::StereoMoorer driven directly, mono against stereo, the wet level against variation,
 * the pitch after a fresh prepare, and state moved between instances or given garbage. Parameters
 * are always set as a host sets them, with normalised values. The reference engine is fed by
 * recordFromState, which reads the plug-in's own values back from its saved state, so the tests do
 * not repeat each parameter's mapping from normalised values.
 */
#include "../support/SignalLevel.h"
#include "Brackwind.h"
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
// ASSERT_NE in a void helper returns only from the helper on failure; the calling test goes on,
// with the failure recorded.
void setHosted(juce::AudioPluginInstance& instance, const char* name, float normalised)
{
    auto* parameter = host::findParameter(instance, name);
    ASSERT_NE(parameter, nullptr) << name;
    parameter->setValueNotifyingHost(normalised);
}

// The record the plug-in hands its engine, read back from its saved state, whose
// values are the plug-in's own floats written out in full.
zil::StereoMoorer::Parameters recordFromState(juce::AudioPluginInstance& instance)
{
    const auto blob = host::componentState(instance);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    // Each value is the double attribute of the child whose id attribute matches, narrowed back to
    // float.
    const auto value = [&](const char* id)
    { return static_cast<float>(xml->getChildByAttribute("id", id)->getDoubleAttribute("value")); };
    const float feedback = value("feedback");
    // Fields in the engine's order: a flag that is true exactly when feedback is at least 1.0,
    // then dry_wet, comb_time, variation and feedback.
    return { feedback >= 1.0f, value("dry_wet"), value("comb_time"), value("variation"), feedback };
}
} // namespace

TEST(HostAudio, BundleOutputEqualsTheEngineBitForBit)
{
    constexpr int blockSize = 256;
    // The reference runs under the same denormal mode as the plug-in's blocks, which the
    // bit-for-bit comparison needs.
    const juce::ScopedNoDenormals noDenormals; // the plug-in's blocks run so too
    auto instance = host::loadPlugin(48000.0, blockSize);
    // Only a starting record; updateParameters replaces it before the first sample is processed.
    zil::StereoMoorer reference({ false, 0.5f, 0.01f, 0.1f, 0.1f });
    reference.prepare(48000);

    // A fixed seed makes the noise, and so every failure, reproducible.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    // Normalised host values per block group: dry_wet, variation, comb_time, feedback.
    const float settings[][4] = {
        { 1.0f, 0.5f, 0.6f, 0.7f }, { 0.5f, 0.9f, 0.3f, 0.95f }, { 0.8f, 0.2f, 0.3f, 1.0f }, { 0.3f, 0.0f, 0.8f, 0.2f }
    };
    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block)
    {
        // Blocks 0, 10, 20 and 30 switch to rows 0 to 3 of settings; block 25, for example, runs
        // with row 2.
        if (block % 10 == 0)
        {
            const auto* s = settings[block / 10];
            setHosted(*instance, "dry_wet", s[0]);
            setHosted(*instance, "variation", s[1]);
            setHosted(*instance, "comb_time", s[2]);
            setHosted(*instance, "feedback", s[3]);
        }
        juce::AudioBuffer<float> buffer(2, blockSize);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample(ch, i, noise(rng));
        // processBlock overwrites buffer in place, so the input is copied first for the reference.
        juce::AudioBuffer<float> input(buffer);

        // The reference takes the parameters once per block, from the same state the plug-in saves
        // at that moment.
        reference.updateParameters(recordFromState(*instance));
        instance->processBlock(buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto expected = reference.processStereo({ input.getSample(0, i), input.getSample(1, i) });
            // Exact float equality: the outputs must match bit for bit, not merely closely.
            ASSERT_EQ(buffer.getSample(0, i), expected[0]) << "block " << block << " sample " << i;
            ASSERT_EQ(buffer.getSample(1, i), expected[1]) << "block " << block << " sample " << i;
        }
    }
}

TEST(HostAudio, MonoInstanceFeedsBothEngineInputsAndKeepsTheLeft)
{
    const juce::ScopedNoDenormals noDenormals; // the plug-in's blocks run so too
    auto instance = host::loadPlugin(44100.0, 128, 1);
    // The test is meaningful only if the instance really has one input channel.
    ASSERT_EQ(instance->getTotalNumInputChannels(), 1);
    zil::StereoMoorer reference({ false, 0.5f, 0.01f, 0.1f, 0.1f });
    reference.prepare(44100);
    setHosted(*instance, "comb_time", 0.4f);
    setHosted(*instance, "dry_wet", 0.6f);

    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        juce::AudioBuffer<float> buffer(1, 128);
        for (int i = 0; i < 128; ++i)
            buffer.setSample(0, i, (i == 0 && block == 0) ? 1.0f : 0.0f);
        reference.updateParameters(recordFromState(*instance));
        instance->processBlock(buffer, midi);
        for (int i = 0; i < 128; ++i)
        {
            const float x = block == 0 && i == 0 ? 1.0f : 0.0f;
            // The mono output must equal the engine's left output when both engine inputs get the
            // same sample.
            ASSERT_EQ(buffer.getSample(0, i), reference.processStereo({ x, x })[0]);
        }
    }
}

namespace
{
// Runs a signal through an instance, the same signal on every channel; returns channel 0.
std::vector<float> renderHosted(juce::AudioPluginInstance& instance, const std::vector<float>& signal, int channels,
                                int blockSize)
{
    // The last block may be shorter: 22050 samples in blocks of 256 make 86 full blocks and one of
    // 34.
    std::vector<float> out(signal.size());
    juce::MidiBuffer midi;
    for (std::size_t start = 0; start < signal.size(); start += static_cast<std::size_t>(blockSize))
    {
        const int length = static_cast<int>(std::min(signal.size() - start, static_cast<std::size_t>(blockSize)));
        juce::AudioBuffer<float> buffer(channels, length);
        for (int ch = 0; ch < channels; ++ch)
            buffer.copyFrom(ch, 0, signal.data() + start, length);
        instance.processBlock(buffer, midi);
        // Only channel 0 is copied out; the other channels are processed but discarded.
        std::copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + length, out.begin() + static_cast<long>(start));
    }
    return out;
}

} // namespace

TEST(HostAudio, MonoEqualsTheLeftOfStereoFedOnBothSides)
{
    const juce::ScopedNoDenormals noDenormals;
    auto mono = host::loadPlugin(44100.0, 256, 1);
    auto stereo = host::loadPlugin(44100.0, 256, 2);
    ASSERT_EQ(mono->getTotalNumInputChannels(), 1);
    ASSERT_EQ(stereo->getTotalNumInputChannels(), 2);
    // Normalised: dry_wet, variation, comb_time, feedback.
    const float settings[][4] = { { 1.0f, 1.0f, 0.0f, 0.7f }, { 0.6f, 0.5f, 0.2f, 0.9f }, { 0.8f, 0.7f, 0.2f, 1.0f } };
    for (int round = 0; round < 3; ++round)
    {
        // Both instances receive identical settings before each round, so only their channel
        // counts differ.
        for (auto* instance : { mono.get(), stereo.get() })
        {
            setHosted(*instance, "dry_wet", settings[round][0]);
            setHosted(*instance, "variation", settings[round][1]);
            setHosted(*instance, "comb_time", settings[round][2]);
            setHosted(*instance, "feedback", settings[round][3]);
        }
        // Half a second at 44100 Hz, seeded 40 plus the round number, so each round gets its own
        // noise.
        const auto signal = brackwind::level::noise(44100 / 2, static_cast<unsigned>(40 + round));
        const auto monoOut = renderHosted(*mono, signal, 1, 256);
        const auto stereoOut = renderHosted(*stereo, signal, 2, 256);
        for (std::size_t i = 0; i < signal.size(); ++i)
            ASSERT_EQ(monoOut[i], stereoOut[i]) << "round " << round << " sample " << i;
    }
}

TEST(HostAudio, MonoWetLevelDoesNotDependOnVariation)
{
    const juce::ScopedNoDenormals noDenormals;
    std::vector<double> levels;
    for (float variation : { 0.0f, 1.0f })
    {
        // A fresh instance for each variation, so nothing from the first run carries into the
        // second.
        auto instance = host::loadPlugin(48000.0, 512, 1);
        // As the renderer's user sets them: comb_time 0.05 s, feedback 0.7.
        auto* combTime = host::findParameter(*instance, "comb_time");
        auto* feedback = host::findParameter(*instance, "feedback");
        ASSERT_TRUE(combTime != nullptr && feedback != nullptr);
        setHosted(*instance, "dry_wet", 1.0f);
        setHosted(*instance, "variation", variation);
        // getValueForText turns the plain value into the normalised one, so the test needs no
        // knowledge of the parameter's skew.
        setHosted(*instance, "comb_time", combTime->getValueForText("0.05"));
        setHosted(*instance, "feedback", feedback->getValueForText("0.7"));
        // Reading back the text with 16 characters confirms that comb_time landed within 1e-4 of
        // 0.05 s.
        ASSERT_NEAR(combTime->getText(combTime->getValue(), 16).getFloatValue(), 0.05f, 1e-4f);
        const auto out = renderHosted(*instance, brackwind::level::noise(48000, 50), 1, 512);
        levels.push_back(brackwind::level::rmsDb(out.data(), out.size()));
    }
    // A floor of -40 dB keeps a silent output from making the next comparison trivially true.
    EXPECT_GT(levels[0], -40.0);
    EXPECT_NEAR(levels[1], levels[0], 1.0);
}

// From a fresh prepare the readers start on the delays of the first block's
// parameters: a sine comes back at its own pitch, never an octave up or down.
TEST(HostAudio, FreshPrepareHasNoOctaveArtefact)
{
    const juce::ScopedNoDenormals noDenormals;
    constexpr double rate = 48000.0;
    auto instance = host::loadPlugin(rate, 512, 2);
    setHosted(*instance, "dry_wet", 1.0f);
    setHosted(*instance, "variation", 0.0f);
    setHosted(*instance, "comb_time", 0.01f);
    setHosted(*instance, "feedback", 0.5f);
    // Three seconds at 48000 Hz, 144000 samples of a 440 Hz sine.
    std::vector<float> signal(static_cast<std::size_t>(3.0 * rate));
    for (std::size_t n = 0; n < signal.size(); ++n)
        signal[n] = brackwind::level::sine(440.0, rate, n);
    const auto out = renderHosted(*instance, signal, 2, 512);

    // Measures the tone at f over half a second from the given time; from 2.25 covers samples
    // 108000 to 131999.
    const auto level = [&](double from, double f)
    {
        const auto begin = static_cast<std::size_t>(from * rate);
        return brackwind::level::toneDb(out.data() + begin, static_cast<std::size_t>(0.5 * rate), f, rate);
    };
    // The last half second serves as the settled reference level of the sine itself.
    const double sine = level(2.5, 440.0);
    ASSERT_GT(sine, -30.0);
    // Every earlier window must hold the octave above and below at least 50 dB under that level.
    for (double from : { 0.25, 0.75, 1.25, 1.75, 2.25 })
    {
        EXPECT_LT(level(from, 880.0), sine - 50.0) << "octave up from " << from << " s";
        EXPECT_LT(level(from, 220.0), sine - 50.0) << "octave down from " << from << " s";
    }
}

TEST(HostAudio, StateSavedByOneInstanceRestoresIntoAnother)
{
    auto source = host::loadPlugin();
    setHosted(*source, "dry_wet", 0.25f);
    setHosted(*source, "variation", 0.75f);
    setHosted(*source, "comb_time", 0.5f);
    setHosted(*source, "feedback", 1.0f);
    juce::MemoryBlock blob;
    source->getStateInformation(blob);

    auto restored = host::loadPlugin();
    restored->setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    const auto expected = host::ownParameters(*source);
    const auto actual = host::ownParameters(*restored);
    // Exactly four parameters are expected, one per value set above.
    ASSERT_EQ(actual.size(), 4);
    // The host's own value is the one it sent; the plug-in snapped it to the parameter's interval.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i]->getValue(), expected[i]->getValue(), 1.0e-4f) << expected[i]->getName(100);

    const auto savedBySource = host::componentState(*source);
    const auto savedByRestored = host::componentState(*restored);
    const auto xmlText = [](const juce::MemoryBlock& b)
    { return juce::AudioProcessor::getXmlFromBinary(b.getData(), static_cast<int>(b.getSize()))->toString(); };
    // The XML decoded from the saved binary is compared as text, so the values must be written
    // identically.
    EXPECT_EQ(xmlText(savedByRestored), xmlText(savedBySource));
}

TEST(HostAudio, GarbageStateIsIgnored)
{
    auto instance = host::loadPlugin();
    setHosted(*instance, "feedback", 0.5f);
    juce::MemoryBlock before;
    instance->getStateInformation(before);

    const char garbage[] = "VC2!\xff\xff\xff\x7f<Parameters><PARAM id=\"feedback\"";
    // Neither this byte string nor an empty state with a null pointer may change what the instance
    // saves.
    instance->setStateInformation(garbage, sizeof(garbage) - 1);
    instance->setStateInformation(nullptr, 0);
    juce::MemoryBlock after;
    instance->getStateInformation(after);
    EXPECT_EQ(after, before);
}
