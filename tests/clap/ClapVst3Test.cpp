// The CLAP against the VST3 built from the same tree, in the same run: the same IDs,
// texts and output for the same values, and a VST3 component state loaded as a host
// stored it.
#include "../../plugin/Vst3StateTrailer.h"
#include "../../plugin/clap/ClapExtensions.h"
#include "ClapTestSupport.h"
#include "HostSupport.h"

#include <clap/ext/audio-ports.h>

#include <gtest/gtest.h>

#include <map>
#include <random>

using clapHost::Instance;
using clapTest::Channels;

namespace
{
// The plug-in's plain values as the VST3 instance holds them, read from its saved
// state, whose values are the plug-in's own floats written out in full.
std::map<juce::String, double> vst3Values(juce::AudioPluginInstance& instance)
{
    const auto blob = host::componentState(instance);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), static_cast<int>(blob.getSize()));
    std::map<juce::String, double> values;
    // Each of these four IDs must be in the state; the parsed double is narrowed to float so that
    // it equals the value the plug-in itself holds.
    for (const char* id : { "dry_wet", "variation", "comb_time", "feedback" })
        values[id] = static_cast<float>(xml->getChildByAttribute("id", id)->getDoubleAttribute("value"));
    return values;
}

// The CLAP events, at the block's start, that set the VST3 instance's values.
std::vector<clapHost::ParamEvent> eventsFor(const Instance& clap, juce::AudioPluginInstance& vst3)
{
    std::vector<clapHost::ParamEvent> events;
    // The map's keys serve as CLAP parameter names; all events sit at sample 0, so the CLAP gets
    // its new values where the VST3 got them, before the block.
    for (const auto& [name, value] : vst3Values(vst3))
        events.push_back({ 0, clap.paramId(name.toStdString()), value });
    return events;
}

// Copies every channel into a vector so the VST3's output compares with the CLAP's Channels
// through ==.
Channels fromBuffer(const juce::AudioBuffer<float>& buffer)
{
    Channels channels;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.emplace_back(buffer.getReadPointer(c), buffer.getReadPointer(c) + buffer.getNumSamples());
    return channels;
}

// Moves the VST3 parameter by its normalised value, as a host's automation would.
void setHosted(juce::AudioPluginInstance& instance, const char* name, float normalised)
{
    host::findParameter(instance, name)->setValueNotifyingHost(normalised);
}
} // namespace

TEST(ClapAgainstVst3, SameParameterIdsAndTexts)
{
    auto vst3 = host::loadPlugin();
    Instance clap(clapTest::brackwind());
    const auto own = host::ownParameters(*vst3);
    // Exactly four own parameters, taken in the same order as the CLAP's indices 0 to 3.
    ASSERT_EQ(own.size(), 4);
    for (std::uint32_t i = 0; i < 4; ++i)
    {
        clap_param_info_t info{};
        ASSERT_TRUE(clap.params().get_info(&clap.plugin(), i, &info));
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(own[static_cast<int>(i)]);
        ASSERT_NE(hosted, nullptr);
        EXPECT_EQ(hosted->getName(64), juce::String(info.name));
        EXPECT_EQ(hosted->getParameterID(), juce::String(info.id)) << info.name;

        // Both ends of the range, points near them and points between.
        for (const float normalised : { 0.0f, 0.01f, 0.137f, 0.5f, 0.73f, 0.999f, 1.0f })
        {
            hosted->setValueNotifyingHost(normalised);
            // The plain value is read back from the VST3's saved state rather than from the
            // parameter, so the CLAP formats the value the VST3 actually holds.
            const double plain = vst3Values(*vst3)[info.name];
            char text[128];
            ASSERT_TRUE(clap.params().value_to_text(&clap.plugin(), info.id, plain, text, sizeof text));
            EXPECT_EQ(juce::String(text), hosted->getCurrentValueAsText()) << info.name << " at " << normalised;
            double back = 0.0;
            ASSERT_TRUE(clap.params().text_to_value(&clap.plugin(), info.id, text, &back));
            // The VST3 turns the same text into a value and back again, and must get the text the
            // CLAP wrote.
            EXPECT_EQ(juce::String(text), hosted->getText(hosted->getValueForText(text), 128)) << info.name;
        }
    }
}

TEST(ClapAgainstVst3, OutputEqualsTheVst3BitForBitWithChangesAtBlockStarts)
{
    const juce::ScopedNoDenormals noDenormals;
    for (const int channels : { 2, 1 })
        for (const int blockSize : { 32, 441, 512, 4096 })
        {
            // Mono runs only with 441-frame blocks.
            if (channels == 1 && blockSize != 441)
                continue;
            auto vst3 = host::loadPlugin(48000.0, blockSize, channels);
            Instance clap(clapTest::brackwind());
            if (channels == 1)
            {
                // For one channel, audio-ports-config entry 1 is selected, before activation.
                const auto* configs = clap.extension<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
                ASSERT_TRUE(configs->select(&clap.plugin(), 1));
            }
            ASSERT_TRUE(clap.activate(48000.0, static_cast<std::uint32_t>(blockSize)));

            // Seeded by block size, so each size replays the same parameter values.
            std::mt19937 rng(static_cast<unsigned>(blockSize));
            std::uniform_real_distribution<float> value(0.0f, 1.0f);
            juce::MidiBuffer midi;
            // About one second at 48 kHz but never fewer than 24 blocks: blocks of 32 give 1500,
            // blocks of 4096 give 48000 / 4096 = 11, raised to 24.
            const int blocks = std::max(24, 48000 / blockSize);
            for (int block = 0; block < blocks; ++block)
            {
                std::vector<clapHost::ParamEvent> events;
                // Every sixth block moves all four parameters; on every twelfth, feedback (the one
                // name starting with 'f') goes to its top, 1.0.
                if (block % 6 == 0)
                {
                    for (const char* name : { "dry_wet", "variation", "comb_time", "feedback" })
                        setHosted(*vst3, name, block % 12 == 0 && name[0] == 'f' ? 1.0f : value(rng));
                    events = eventsFor(clap, *vst3);
                }
                // Each block gets its own noise, and the VST3 and the CLAP get the same copy of
                // it.
                auto input = clapTest::noise(channels, blockSize, static_cast<std::uint32_t>(block));
                juce::AudioBuffer<float> buffer(channels, blockSize);
                for (int c = 0; c < channels; ++c)
                    buffer.copyFrom(c, 0, input[static_cast<std::size_t>(c)].data(), blockSize);
                vst3->processBlock(buffer, midi);
                // The CLAP processes input in place, so afterwards it holds the CLAP's output,
                // compared sample for sample with the VST3's.
                ASSERT_EQ(clap.process(input, events), CLAP_PROCESS_CONTINUE);
                ASSERT_EQ(input, fromBuffer(buffer))
                    << channels << " channels, blocks of " << blockSize << ", block " << block;
            }
        }
}

TEST(ClapAgainstVst3, LoadsAVst3ComponentStateAndSavesItsFirstBytes)
{
    auto vst3 = host::loadPlugin();
    // Variation is left at its default.
    setHosted(*vst3, "dry_wet", 0.3f);
    setHosted(*vst3, "comb_time", 0.8f);
    setHosted(*vst3, "feedback", 1.0f);
    const auto component = host::componentState(*vst3);
    const auto* bytes = static_cast<const std::uint8_t*>(component.getData());
    // The split finds the trailer the framework appends; pluginSize counts the bytes before it.
    const auto split = vst3StateTrailer::split(bytes, component.getSize());
    ASSERT_TRUE(split.hasTrailer) << "a VST3 component state ends in the framework's trailer";

    // Piece 0 reads the whole state in one call; piece 7 hands over at most 7 bytes per call, so
    // the plug-in must gather the state from short reads.
    for (const std::size_t piece : { std::size_t{ 0 }, std::size_t{ 7 } })
    {
        Instance clap(clapTest::brackwind());
        // The whole component state, trailer included, goes to the CLAP's load.
        ASSERT_TRUE(clap.load(clapHost::Bytes(bytes, bytes + component.getSize()), { piece }));
        // A value restored from its text lands on the range's nearest step, which an
        // untouched default (variation's 0.1) need not be on: equal to float precision.
        for (const auto& [name, value] : vst3Values(*vst3))
            EXPECT_FLOAT_EQ(static_cast<float>(clap.paramValue(clap.paramId(name.toStdString()))),
                            static_cast<float>(value))
                << name;
        clapHost::Bytes saved;
        ASSERT_TRUE(clap.save(saved));
        // The CLAP saves only the plug-in's own bytes, without the trailer.
        EXPECT_EQ(saved, clapHost::Bytes(bytes, bytes + split.pluginSize));
    }
}
