#include "Brackwind.h"
#include "HostSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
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
    const auto value = [&](const char* id)
    { return static_cast<float>(xml->getChildByAttribute("id", id)->getDoubleAttribute("value")); };
    const float feedback = value("feedback");
    return { feedback >= 1.0f, value("dry_wet"), value("comb_time"), value("variation"), feedback };
}
} // namespace

TEST(HostAudio, BundleOutputEqualsTheEngineBitForBit)
{
    constexpr int blockSize = 256;
    const juce::ScopedNoDenormals noDenormals; // the plug-in's blocks run so too
    auto instance = host::loadPlugin(48000.0, blockSize);
    zil::StereoMoorer reference({ false, 0.5f, 0.01f, 0.1f, 0.1f });
    reference.prepare(48000);

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    // Normalised host values per block group: dry_wet, variation, comb_time, feedback.
    const float settings[][4] = {
        { 1.0f, 0.5f, 0.6f, 0.7f }, { 0.5f, 0.9f, 0.3f, 0.95f }, { 0.8f, 0.2f, 0.3f, 1.0f }, { 0.3f, 0.0f, 0.8f, 0.2f }
    };
    juce::MidiBuffer midi;
    for (int block = 0; block < 40; ++block)
    {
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
        juce::AudioBuffer<float> input(buffer);

        reference.updateParameters(recordFromState(*instance));
        instance->processBlock(buffer, midi);
        for (int i = 0; i < blockSize; ++i)
        {
            const auto expected = reference.processStereo({ input.getSample(0, i), input.getSample(1, i) });
            ASSERT_EQ(buffer.getSample(0, i), expected[0]) << "block " << block << " sample " << i;
            ASSERT_EQ(buffer.getSample(1, i), expected[1]) << "block " << block << " sample " << i;
        }
    }
}

TEST(HostAudio, MonoInstanceProcessesTheLeftEngineChannel)
{
    const juce::ScopedNoDenormals noDenormals; // the plug-in's blocks run so too
    auto instance = host::loadPlugin(44100.0, 128, 1);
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
            ASSERT_EQ(buffer.getSample(0, i), reference.processStereo({ block == 0 && i == 0 ? 1.0f : 0.0f, 0.0f })[0]);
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
    ASSERT_EQ(actual.size(), 4);
    // The host's own value is the one it sent; the plug-in snapped it to the parameter's interval.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i]->getValue(), expected[i]->getValue(), 1.0e-4f) << expected[i]->getName(100);

    const auto savedBySource = host::componentState(*source);
    const auto savedByRestored = host::componentState(*restored);
    const auto xmlText = [](const juce::MemoryBlock& b)
    { return juce::AudioProcessor::getXmlFromBinary(b.getData(), static_cast<int>(b.getSize()))->toString(); };
    EXPECT_EQ(xmlText(savedByRestored), xmlText(savedBySource));
}

TEST(HostAudio, GarbageStateIsIgnored)
{
    auto instance = host::loadPlugin();
    setHosted(*instance, "feedback", 0.5f);
    juce::MemoryBlock before;
    instance->getStateInformation(before);

    const char garbage[] = "VC2!\xff\xff\xff\x7f<Parameters><PARAM id=\"feedback\"";
    instance->setStateInformation(garbage, sizeof(garbage) - 1);
    instance->setStateInformation(nullptr, 0);
    juce::MemoryBlock after;
    instance->getStateInformation(after);
    EXPECT_EQ(after, before);
}
