// The tests' CLAP host on a plug-in it did not write: Debian's ZamVerb (zam-plugins,
// built with DPF's CLAP wrapper). What the host does here is what the Brackwind tests
// rely on: descriptors, ports, parameters and texts, flush, blocks with events.
#include "ClapTestSupport.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/state.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

using clapHost::Instance;
using clapTest::Channels;

namespace
{
clapHost::Module& zamVerb()
{
    return clapHost::Module::shared(BRACKWIND_ZAMVERB_CLAP);
}

double sumOfSquares(const Channels& signal)
{
    double sum = 0.0;
    for (const auto& channel : signal)
        for (const float sample : channel)
            sum += static_cast<double>(sample) * sample;
    return sum;
}
} // namespace

TEST(ClapHostOnZamVerb, ReadsItsDescriptorPortsAndParameters)
{
    const auto& d = zamVerb().descriptor();
    EXPECT_NE(std::string(d.id).find("ZamVerb"), std::string::npos) << d.id;
    EXPECT_STREQ(d.name, "ZamVerb");

    Instance instance(zamVerb());
    const auto* ports = instance.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    clap_audio_port_info_t info{};
    ASSERT_TRUE(ports->get(&instance.plugin(), 0, false, &info));
    EXPECT_EQ(info.channel_count, 2u);

    const auto count = instance.params().count(&instance.plugin());
    ASSERT_GT(count, 0u);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        clap_param_info_t param{};
        ASSERT_TRUE(instance.params().get_info(&instance.plugin(), i, &param));
        EXPECT_EQ(instance.paramId(param.name), param.id);
        const double value = instance.paramValue(param.id);
        EXPECT_GE(value, param.min_value) << param.name;
        EXPECT_LE(value, param.max_value) << param.name;
        char text[64];
        EXPECT_TRUE(instance.params().value_to_text(&instance.plugin(), param.id, value, text, sizeof text));
    }
}

TEST(ClapHostOnZamVerb, ProcessesBlocksWithEventsAndTakesValuesThroughFlush)
{
    const auto render = []
    {
        Instance instance(zamVerb());
        EXPECT_TRUE(instance.activate(48000.0, 512));
        clap_param_info_t param{};
        EXPECT_TRUE(instance.params().get_info(&instance.plugin(), 0, &param));
        const double middle = (param.min_value + param.max_value) / 2;
        const auto input = clapTest::noise(2, 48000, 1);
        const auto output = clapTest::render(instance, input, { 512, 100 }, { {}, { { 50, param.id, middle } } });
        EXPECT_NEAR(instance.paramValue(param.id), middle, 1e-3 * (param.max_value - param.min_value));
        return std::make_pair(input, output);
    };
    const auto [input, output] = render();
    for (const auto& channel : output)
        for (const float sample : channel)
            ASSERT_TRUE(std::isfinite(sample));
    EXPECT_NE(output, input);
    EXPECT_GT(sumOfSquares(output), 0.0);
    EXPECT_EQ(render().second, output);

    // Its values are set through flush while inactive, as for Brackwind; it saves no
    // state of its own (DPF builds it without the state extension), which the host reports.
    Instance instance(zamVerb());
    clap_param_info_t param{};
    ASSERT_TRUE(instance.params().get_info(&instance.plugin(), 0, &param));
    instance.flush({ { 0, param.id, param.max_value } });
    EXPECT_DOUBLE_EQ(instance.paramValue(param.id), param.max_value);
    EXPECT_EQ(instance.extension<void>(CLAP_EXT_STATE), nullptr);
    clapHost::Bytes bytes;
    EXPECT_FALSE(instance.save(bytes));
}
