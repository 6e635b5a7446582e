// The renderer's automation against a CLAP host's events: brackwind-render's core on the
// built VST3 (through the framework's VST3 hosting, as the renderer loads it) with changes
// at odd times, and the built CLAP with the same changes as events at their samples, give
// the same bits whatever the renderer's block size.
#include "ClapTestSupport.h"
#include "FrameModel.h"
#include "PluginHost.h"
#include "Renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 44100.0;
constexpr int frames = 44100;

const std::vector<render::AutomationPoint> automation = {
    { 0.0123, "comb_time", 0.23f },   { 0.05317, "feedback", 0.81f }, { 0.1, "dry_wet", 0.37f },
    { 0.20001, "variation", 0.66f },  { 0.31, "feedback", 1.0f },     { 0.3105, "comb_time", 0.07f },
    { 0.43219, "feedback", 0.4f },    { 0.5, "dry_wet", 1.0f },       { 0.5, "dry_wet", 0.62f },
    { 0.77777, "variation", 0.013f }, { 0.9, "comb_time", 1.7f },
};
const std::vector<render::ParameterSetting> settings = { { "dry_wet", 0.8f },
                                                         { "comb_time", 0.05f },
                                                         { "feedback", 0.6f } };

// The first sample at or after a time, as the renderer takes it.
std::uint32_t frameOf(double seconds)
{
    return static_cast<std::uint32_t>(std::ceil(seconds * rate - 1e-6));
}

frameModel::Channels clapRender(const frameModel::Channels& input, std::uint32_t blockSize)
{
    clapHost::Instance instance(clapTest::brackwind());
    EXPECT_TRUE(instance.activate(rate, blockSize));
    std::vector<clapHost::ParamEvent> events;
    for (const auto& setting : settings)
        events.push_back({ 0, instance.paramId(setting.id.toStdString()), setting.value });
    for (const auto& point : automation)
        events.push_back({ frameOf(point.time), instance.paramId(point.parameter.toStdString()), point.value });

    std::vector<std::vector<clapHost::ParamEvent>> perBlock(frames / blockSize + 1);
    for (auto event : events)
    {
        auto& block = perBlock[event.time / blockSize];
        event.time %= blockSize;
        block.push_back(event);
    }
    return clapTest::render(instance, input, { blockSize }, perBlock);
}
} // namespace

TEST(RendererAgainstClap, AutomationAtOddTimesGivesTheClapsOutput)
{
    const auto input = clapTest::noise(2, frames, 21);
    juce::AudioBuffer<float> buffer(2, frames);
    for (int c = 0; c < 2; ++c)
        buffer.copyFrom(c, 0, input[static_cast<std::size_t>(c)].data(), frames);

    for (const int blockSize : { 64, 512, 1000 })
    {
        SCOPED_TRACE(testing::Message() << "blocks of " << blockSize);
        auto vst3 = host::loadPlugin(juce::File(BRACKWIND_VST3_BUNDLE), rate, blockSize, 2);
        render::RenderJob job;
        job.blockSize = blockSize;
        job.parameters = settings;
        job.automation = automation;
        const auto rendered = render::render(*vst3, buffer, rate, job);

        const auto expected = clapRender(input, static_cast<std::uint32_t>(blockSize));
        ASSERT_EQ(rendered.getNumSamples(), frames);
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ(frameModel::bitsOf(rendered.getSample(c, i)),
                          frameModel::bitsOf(expected[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]))
                    << "frame " << i << ", channel " << c;
    }
}
