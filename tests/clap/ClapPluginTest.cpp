// The built Brackwind.clap through the tests' own CLAP host: what it declares, its
// parameters, ports and state, and its processing against the engine.
#include "../../plugin/clap/ClapExtensions.h"
#include "BlockRules.h"
#include "Brackwind.h"
#include "ClapTestSupport.h"
#include "FlushDenormals.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/state.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>

using clapHost::Instance;
using clapHost::ParamEvent;
using clapTest::brackwind;
using clapTest::Channels;

namespace
{
// The parameters in host order, with their plain ranges and defaults.
struct ExpectedParameter
{
    const char* name;
    // Plain values, not normalized; each is cast to float before comparison, because the plug-in
    // reports the float rounding of these numbers.
    double min, max, defaultValue;
};
// Order matters: get_info index i is checked against entry i, and allIds, allValues and the
// ids[0..3] used below all follow it (0 dry_wet, 1 variation, 2 comb_time, 3 feedback).
constexpr ExpectedParameter expectedParameters[] = {
    { "dry_wet", 0.0, 1.0, 1.0 },
    { "variation", 0.0, 1.0, 0.1 },
    { "comb_time", 0.01, 3.9, 1.0 },
    { "feedback", 0.0, 1.0, 0.3 },
};

// Stored in hosts' projects: these numbers must never change.
struct PinnedId
{
    const char* name;
    // Compared with get_info's id at the same index as expectedParameters.
    clap_id id;
};

// Looks each parameter up by name through the host, so ids[i] always belongs to
// expectedParameters[i].
std::vector<clap_id> allIds(const Instance& instance)
{
    std::vector<clap_id> ids;
    for (const auto& p : expectedParameters)
        ids.push_back(instance.paramId(p.name));
    return ids;
}

// Current values in the same order, used to compare the whole parameter set of two instances.
std::vector<double> allValues(const Instance& instance)
{
    std::vector<double> values;
    for (const auto id : allIds(instance))
        values.push_back(instance.paramValue(id));
    return values;
}

// EXPECT rather than ASSERT so that a failed save is recorded but still returns the bytes written,
// letting the caller go on comparing.
clapHost::Bytes saved(const Instance& instance)
{
    clapHost::Bytes bytes;
    EXPECT_TRUE(instance.save(bytes));
    return bytes;
}

// An instance with these plain values (by name) set while inactive.
void setValues(Instance& instance, const std::vector<std::pair<const char*, double>>& values)
{
    // Every event sits at time 0 and goes through flush, not process; an empty list still calls
    // flush once.
    std::vector<ParamEvent> events;
    for (const auto& [name, value] : values)
        events.push_back({ 0, instance.paramId(name), value });
    instance.flush(events);
}
} // namespace

TEST(ClapDescriptor, NamesThePlugInItsVendorVersionAndFeatures)
{
    const auto& module = brackwind();
    // Exactly one plug-in in the factory.
    EXPECT_EQ(module.factory().get_plugin_count(&module.factory()), 1u);
    const auto& d = module.descriptor();
    EXPECT_STREQ(d.id, "audio.zil.brackwind");
    EXPECT_STREQ(d.name, "Brackwind");
    EXPECT_STREQ(d.vendor, "zil");
    EXPECT_STREQ(d.version, BRACKWIND_VERSION);
    EXPECT_TRUE(clap_version_is_compatible(d.clap_version));
    std::set<std::string> features;
    // The feature list is null-terminated; the loop also stops on a null list, and the set makes
    // order and repeats irrelevant.
    for (auto** f = d.features; f != nullptr && *f != nullptr; ++f)
        features.insert(*f);
    EXPECT_EQ(features, (std::set<std::string>{ "audio-effect", "reverb", "stereo", "mono" }));

    // Index 1 is one past the only descriptor, so it must give null, as must an unknown factory
    // id.
    EXPECT_EQ(module.factory().get_plugin_descriptor(&module.factory(), 1), nullptr);
    EXPECT_EQ(module.entry().get_factory("clap.no-such-factory"), nullptr);
}

TEST(ClapDescriptor, CreatesOnlyItsOwnId)
{
    const auto& module = brackwind();
    clap_host_t host{};
    // Everything but clap_version stays zero, so each refusal below comes from the id or host
    // argument alone.
    host.clap_version = CLAP_VERSION;
    // A foreign id, a null id and a null host are each refused with null.
    EXPECT_EQ(module.factory().create_plugin(&module.factory(), &host, "audio.zil.other"), nullptr);
    EXPECT_EQ(module.factory().create_plugin(&module.factory(), &host, nullptr), nullptr);
    EXPECT_EQ(module.factory().create_plugin(&module.factory(), nullptr, module.descriptor().id), nullptr);
}

TEST(ClapExtensions, OffersParamsStatePortsLatencyAndAnInfiniteTail)
{
    Instance instance(brackwind());
    for (const char* id : { CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_AUDIO_PORTS, CLAP_EXT_AUDIO_PORTS_CONFIG,
                            CLAP_EXT_LATENCY, CLAP_EXT_TAIL })
        EXPECT_NE(instance.extension<void>(id), nullptr) << id;
    EXPECT_EQ(instance.extension<void>("clap.no-such-extension"), nullptr);
    // A null extension id gives null instead of crashing.
    EXPECT_EQ(instance.plugin().get_extension(&instance.plugin(), nullptr), nullptr);

    // Latency and tail are read only after activation.
    ASSERT_TRUE(instance.activate(48000.0, 512));
    const auto* latency = instance.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    EXPECT_EQ(latency->get(&instance.plugin()), 0u);
    const auto* tail = instance.extension<clap_plugin_tail_t>(CLAP_EXT_TAIL);
    // CLAP treats a tail of INT32_MAX or more as infinite, which is what this demands.
    EXPECT_GE(tail->get(&instance.plugin()), static_cast<std::uint32_t>(INT32_MAX));
}

TEST(ClapParams, FourInHostOrderWithPlainRangesDefaultsAndStableIds)
{
    Instance instance(brackwind());
    const auto& params = instance.params();
    // Four parameters, no more.
    ASSERT_EQ(params.count(&instance.plugin()), std::size(expectedParameters));
    // The same numbers as the VST3's parameter IDs (checked against it in ClapVst3Test).
    const PinnedId pinned[] = { { "dry_wet", 1934471890u },
                                { "variation", 2065539603u },
                                { "comb_time", 332174667u },
                                { "feedback", 1955982213u } };
    for (std::uint32_t i = 0; i < std::size(expectedParameters); ++i)
    {
        clap_param_info_t info{};
        ASSERT_TRUE(params.get_info(&instance.plugin(), i, &info));
        const auto& expected = expectedParameters[i];
        EXPECT_STREQ(info.name, expected.name);
        // The plug-in's ranges are floats, given exactly.
        EXPECT_EQ(info.min_value, static_cast<float>(expected.min)) << expected.name;
        EXPECT_EQ(info.max_value, static_cast<float>(expected.max)) << expected.name;
        EXPECT_EQ(info.default_value, static_cast<float>(expected.defaultValue)) << expected.name;
        // Each must be automatable and none stepped, read-only or hidden.
        EXPECT_NE(info.flags & CLAP_PARAM_IS_AUTOMATABLE, 0u) << expected.name;
        EXPECT_EQ(info.flags & (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_READONLY | CLAP_PARAM_IS_HIDDEN), 0u);
        EXPECT_EQ(info.id, pinned[i].id) << pinned[i].name;
        // A fresh instance reads back each default, again as its float rounding.
        EXPECT_EQ(instance.paramValue(info.id), static_cast<float>(expected.defaultValue)) << expected.name;
    }
    clap_param_info_t beyond{};
    // Index 4 is one past the last; a null info pointer is refused too.
    EXPECT_FALSE(params.get_info(&instance.plugin(), 4, &beyond));
    EXPECT_FALSE(params.get_info(&instance.plugin(), 0, nullptr));
}

TEST(ClapParams, TextsReadBackAsTheirValues)
{
    Instance instance(brackwind());
    const auto& params = instance.params();
    for (const auto& p : expectedParameters)
    {
        const auto id = instance.paramId(p.name);
        // Both ends plus odd points; for comb_time, fraction 0.5 gives 0.01 + 0.5 * 3.89 = 1.955.
        for (const double fraction : { 0.0, 0.013, 0.25, 0.5, 0.77, 1.0 })
        {
            const double value = p.min + fraction * (p.max - p.min);
            char text[64];
            ASSERT_TRUE(params.value_to_text(&instance.plugin(), id, value, text, sizeof text));
            // Starts outside every range, so an unwritten result would fail the range checks
            // below.
            double back = -1.0;
            ASSERT_TRUE(params.text_to_value(&instance.plugin(), id, text, &back)) << text;
            char again[64];
            ASSERT_TRUE(params.value_to_text(&instance.plugin(), id, back, again, sizeof again));
            // Text is compared rather than value, since display may round: value to text to value
            // to text must give the same text.
            EXPECT_STREQ(again, text) << p.name << " at " << value;
            // The parsed value stays inside the float-rounded range.
            EXPECT_GE(back, static_cast<float>(p.min));
            EXPECT_LE(back, static_cast<float>(p.max));
        }
    }
}

TEST(ClapParams, RefusesUnknownIdsAndBadBuffers)
{
    Instance instance(brackwind());
    const auto& params = instance.params();
    const auto* plugin = &instance.plugin();
    const auto id = instance.paramId("dry_wet");
    double value = 0.0;
    char text[32] = "untouched";
    // 12345 is none of the pinned ids.
    EXPECT_FALSE(params.get_value(plugin, 12345u, &value));
    EXPECT_FALSE(params.get_value(plugin, id, nullptr));
    EXPECT_FALSE(params.value_to_text(plugin, 12345u, 0.5, text, sizeof text));
    // A zero-length buffer, a null buffer and a NaN value are each refused, and none of them write
    // into text, as the check for "untouched" shows.
    EXPECT_FALSE(params.value_to_text(plugin, id, 0.5, text, 0));
    EXPECT_FALSE(params.value_to_text(plugin, id, 0.5, nullptr, 8));
    EXPECT_FALSE(params.value_to_text(plugin, id, std::nan(""), text, sizeof text));
    EXPECT_STREQ(text, "untouched");
    EXPECT_FALSE(params.text_to_value(plugin, 12345u, "0.5", &value));
    // A null text or null result pointer is refused.
    EXPECT_FALSE(params.text_to_value(plugin, id, nullptr, &value));
    EXPECT_FALSE(params.text_to_value(plugin, id, "0.5", nullptr));

    // A display too short for the text is cut and terminated.
    char tiny[3];
    // Three bytes cannot hold the text for 1.2345, yet the call succeeds with a shorter,
    // terminated string.
    ASSERT_TRUE(params.value_to_text(plugin, instance.paramId("comb_time"), 1.2345, tiny, sizeof tiny));
    EXPECT_LT(std::strlen(tiny), sizeof tiny);
}

TEST(ClapParams, FlushSetsValuesWhileInactiveClampedAndIgnoringNanAndUnknownIds)
{
    Instance instance(brackwind());
    const auto ids = allIds(instance);
    const auto before = allValues(instance);
    // In range 0.25; comb_time 100 above its 3.9 maximum; feedback -5 below 0; variation NaN; 999
    // is no parameter.
    instance.flush({ { 0, ids[0], 0.25 },
                     { 0, ids[2], 100.0 },
                     { 0, ids[3], -5.0 },
                     { 0, ids[1], std::nan("") },
                     { 0, 999u, 0.5 } });
    EXPECT_NEAR(instance.paramValue(ids[0]), 0.25, 1e-6);
    // Out-of-range values are clamped to the nearest end, 3.9 and 0; the tolerance covers float
    // storage.
    EXPECT_NEAR(instance.paramValue(ids[2]), 3.9, 1e-6);
    EXPECT_EQ(instance.paramValue(ids[3]), 0.0);
    // NaN leaves variation at its earlier value, and the unknown id is dropped without failing the
    // flush.
    EXPECT_EQ(instance.paramValue(ids[1]), before[1]);
    // Inactive, the listeners were told at once: the saved state holds the values,
    // and the host's own changes do not come back to it as the plug-in's.
    Instance other(brackwind());
    ASSERT_TRUE(other.load(saved(instance)));
    // A second instance loaded from the saved state proves the flushed values already reached the
    // state.
    EXPECT_EQ(allValues(other), allValues(instance));
    // No output events and no flush request: the plug-in does not echo the host's own changes.
    EXPECT_TRUE(instance.outputEvents.empty());
    EXPECT_EQ(instance.flushRequests, 0);
}

TEST(ClapParams, ValuesFromProcessReachTheStateThroughTheMainThreadCallback)
{
    Instance instance(brackwind());
    ASSERT_TRUE(instance.activate(48000.0, 256));
    const auto id = instance.paramId("feedback");
    // Two channels of 64 frames; the last argument varies the noise.
    auto block = clapTest::noise(2, 64, 1);
    // Event at sample 10 inside the 64-frame block.
    ASSERT_EQ(instance.process(block, { { 10, id, 0.625 } }), CLAP_PROCESS_CONTINUE);
    // Processing asks for exactly one main-thread callback, while the value already reads back
    // before it runs.
    EXPECT_EQ(instance.callbackRequests, 1);
    EXPECT_NEAR(instance.paramValue(id), 0.625, 1e-6);
    // Running the callback lets the saved state carry the new value.
    instance.runMainThreadCallback();
    Instance other(brackwind());
    ASSERT_TRUE(other.load(saved(instance)));
    EXPECT_NEAR(other.paramValue(id), 0.625, 1e-6);
    // Saving tells the listeners first, without waiting for the callback.
    ASSERT_EQ(instance.process(block, { { 0, id, 0.125 } }), CLAP_PROCESS_CONTINUE);
    ASSERT_TRUE(other.load(saved(instance)));
    EXPECT_NEAR(other.paramValue(id), 0.125, 1e-6);
    // Changes that came from the host are never sent back as output events.
    EXPECT_TRUE(instance.outputEvents.empty());
}

TEST(ClapAudioPorts, StereoByDefaultAndMonoWhenChosenWhileInactive)
{
    Instance instance(brackwind());
    const auto* ports = instance.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    const auto* configs = instance.extension<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    const auto* plugin = &instance.plugin();
    const auto expectPorts = [&](std::uint32_t channels, const char* type)
    {
        for (const bool input : { true, false })
        {
            ASSERT_EQ(ports->count(plugin, input), 1u);
            clap_audio_port_info_t info{};
            ASSERT_TRUE(ports->get(plugin, 0, input, &info));
            EXPECT_EQ(info.channel_count, channels);
            EXPECT_STREQ(info.port_type, type);
            EXPECT_NE(info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
            EXPECT_EQ(info.in_place_pair, info.id);
            EXPECT_FALSE(ports->get(plugin, 1, input, &info));
        }
    };
    expectPorts(2, CLAP_PORT_STEREO);

    // Two layouts are offered.
    ASSERT_EQ(configs->count(plugin), 2u);
    std::vector<std::pair<clap_id, std::uint32_t>> offered;
    for (std::uint32_t i = 0; i < 2; ++i)
    {
        clap_audio_ports_config_t config{};
        ASSERT_TRUE(configs->get(plugin, i, &config));
        EXPECT_EQ(config.input_port_count, 1u);
        EXPECT_EQ(config.output_port_count, 1u);
        EXPECT_EQ(config.main_input_channel_count, config.main_output_channel_count);
        offered.emplace_back(config.id, config.main_output_channel_count);
    }
    // Layout 0 is stereo with 2 channels, layout 1 mono with 1, same count in and out.
    EXPECT_EQ(offered, (std::vector<std::pair<clap_id, std::uint32_t>>{ { 0, 2 }, { 1, 1 } }));
    clap_audio_ports_config_t none{};
    // Index 2 is one past the last layout.
    EXPECT_FALSE(configs->get(plugin, 2, &none));

    // An unknown layout id is refused, and the ports stay stereo.
    EXPECT_FALSE(configs->select(plugin, 7));
    ASSERT_TRUE(configs->select(plugin, 1));
    expectPorts(1, CLAP_PORT_MONO);
    ASSERT_TRUE(instance.activate(48000.0, 128));
    // Once active the layout is fixed; the mono ports remain.
    EXPECT_FALSE(configs->select(plugin, 0)); // not while active
    expectPorts(1, CLAP_PORT_MONO);
}

TEST(ClapAudio, MonoFeedsBothEngineInputsAndKeepsTheLeft)
{
    Instance mono(brackwind());
    Instance stereo(brackwind());
    const auto* configs = mono.extension<clap_plugin_audio_ports_config_t>(CLAP_EXT_AUDIO_PORTS_CONFIG);
    ASSERT_TRUE(configs->select(&mono.plugin(), 1));
    ASSERT_TRUE(mono.activate(44100.0, 512));
    ASSERT_TRUE(stereo.activate(44100.0, 512));
    const auto signal = clapTest::noise(1, 3000, 5);
    // The stereo instance gets the mono signal on both inputs.
    const Channels both{ signal[0], signal[0] };
    const auto monoOut = clapTest::render(mono, signal, { 512 });
    const auto stereoOut = clapTest::render(stereo, both, { 512 });
    // Only the left channel is compared: mono output must equal the stereo engine's left when both
    // inputs carry the same samples.
    EXPECT_EQ(monoOut[0], stereoOut[0]);
}

TEST(ClapAudio, SeparateBuffersGiveWhatInPlaceGives)
{
    Instance inPlace(brackwind());
    Instance separate(brackwind());
    ASSERT_TRUE(inPlace.activate(48000.0, 256));
    ASSERT_TRUE(separate.activate(48000.0, 256));
    for (int block = 0; block < 20; ++block)
    {
        const auto input = clapTest::noise(2, 256, static_cast<std::uint32_t>(block));
        auto a = input;
        // Filled with 99 so any output sample left unwritten would show in the comparison.
        Channels b(2, std::vector<float>(256, 99.0f));
        ASSERT_EQ(inPlace.process(a), CLAP_PROCESS_CONTINUE);
        ASSERT_EQ(separate.process(input, b), CLAP_PROCESS_CONTINUE);
        // Bit-exact equality, block by block, including state carried across blocks.
        ASSERT_EQ(a, b) << "block " << block;
    }
}

// Parameter events inside a block apply at their sample: the output equals the engine
// run in the pieces between them, each piece with the values then in force.
TEST(ClapAudio, EventsApplyAtTheirSampleAsTheEngineRunInSplitBlocks)
{
    constexpr double rate = 48000.0;
    constexpr std::uint32_t blockSize = 512;
    Instance instance(brackwind());
    // A second instance used only to learn the value the plug-in keeps for a plain value, after
    // clamping and float storage.
    Instance probe(brackwind()); // the value each event leaves, as the plug-in stores it
    ASSERT_TRUE(instance.activate(rate, blockSize));
    const auto ids = allIds(instance);
    // Flushes one value into the probe and reads it back as float, the value the reference engine
    // must be given.
    const auto stored = [&](clap_id id, double value)
    {
        probe.flush({ { 0, id, value } });
        return static_cast<float>(probe.paramValue(id));
    };

    // The reference engine runs with denormals flushed so its arithmetic matches the plug-in's
    // exactly.
    const zil::ScopedFlushDenormals flush; // the plug-in's blocks run so too
    zil::StereoMoorer engine(BlockRules::initialParameters);
    engine.prepare(BlockRules::engineRateFor(rate));
    // The previous block's parameters, which blockParameters takes with the raw values to give the
    // next ones.
    auto record = BlockRules::initialParameters;
    // Every parameter set first, so that the engine starts from values the plug-in stores
    // (before any change, the processor reads the value tree's defaults, which the host
    // does not see).
    std::vector<ParamEvent> starts;
    // Each parameter at 0.37 of its range, e.g. comb_time 0.01 + 0.37 * 3.89 = 1.4493.
    for (std::size_t i = 0; i < ids.size(); ++i)
        starts.push_back(
            { 0, ids[i], expectedParameters[i].min + 0.37 * (expectedParameters[i].max - expectedParameters[i].min) });
    instance.flush(starts);
    // Initialized in the order dry_wet, comb_time, variation, feedback, hence ids 0, 2, 1, 3 here.
    BlockRules::RawValues raw{ stored(ids[0], starts[0].value), stored(ids[2], starts[2].value),
                               stored(ids[1], starts[1].value), stored(ids[3], starts[3].value) };

    // Fixed seed, so the events are the same on every run.
    std::mt19937 rng(11);
    for (int block = 0; block < 24; ++block)
    {
        // A few events at random samples, in time order, some sharing one.
        std::vector<ParamEvent> events;
        std::uniform_int_distribution<std::uint32_t> time(0, blockSize - 1);
        std::uniform_real_distribution<double> fraction(0.0, 1.0);
        std::vector<std::uint32_t> times{ time(rng), time(rng), time(rng), time(rng) };
        // Every fourth block repeats one time, so two events land on the same sample.
        if (block % 4 == 0)
            times.push_back(times[0]);
        // Sorted so events reach process in time order.
        std::sort(times.begin(), times.end());
        for (const auto t : times)
        {
            // Each event picks one of the four parameters at random.
            const auto which = static_cast<std::size_t>(rng() % 4);
            const auto& p = expectedParameters[which];
            events.push_back({ t, ids[which], p.min + fraction(rng) * (p.max - p.min) });
        }

        const auto input = clapTest::noise(2, blockSize, 100u + static_cast<std::uint32_t>(block));
        auto output = input;
        ASSERT_EQ(instance.process(output, events), CLAP_PROCESS_CONTINUE);

        auto expected = input;
        std::uint32_t done = 0;
        const auto runTo = [&](std::uint32_t end)
        {
            // Two events at one sample, or one at sample 0, give an empty piece, which neither
            // runs the engine nor recomputes record.
            if (end <= done)
                return;
            record = BlockRules::blockParameters(raw, record);
            engine.updateParameters(record);
            // Processes the piece in place from sample done, left and right separately.
            engine.process(expected[0].data() + done, expected[1].data() + done, static_cast<int>(end - done));
            done = end;
        };
        for (const auto& e : events)
        {
            // The engine reaches the event's sample with the old values before the new one
            // applies.
            runTo(e.time);
            const float value = stored(e.id, e.value);
            // The final else catches feedback, ids[3].
            if (e.id == ids[0])
                raw.dryWet = value;
            else if (e.id == ids[1])
                raw.variation = value;
            else if (e.id == ids[2])
                raw.combTime = value;
            else
                raw.feedback = value;
        }
        // The rest of the block after the last event.
        runTo(blockSize);
        // The plug-in's output must equal the split reference exactly.
        ASSERT_EQ(output, expected) << "block " << block;
    }
}

TEST(ClapAudio, BlockSizesDoNotChangeTheOutput)
{
    const auto input = clapTest::noise(2, 48000, 3);
    Instance whole(brackwind());
    // The reference is rendered as one 48000-frame block.
    ASSERT_TRUE(whole.activate(48000.0, 48000));
    // Flushes an empty event list before rendering.
    setValues(whole, {});
    const auto reference = clapTest::render(whole, input, { 48000 });

    std::mt19937 rng(4);
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 200; ++i)
        sizes.push_back(i % 17 == 0 ? 0 : 1 + rng() % 1500);
    Instance pieces(brackwind());
    ASSERT_TRUE(pieces.activate(48000.0, 1500));
    // Any block split must reproduce the single-block output exactly.
    EXPECT_EQ(clapTest::render(pieces, input, sizes), reference);
}

TEST(ClapAudio, ReactivationResetAndFreshInstancesGiveTheSameOutput)
{
    const auto warmUp = clapTest::noise(2, 20000, 8);
    const auto input = clapTest::noise(2, 9000, 9);
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Instance fresh(brackwind());
        ASSERT_TRUE(fresh.activate(rate, 1024));
        const auto reference = clapTest::render(fresh, input, { 1024 });

        Instance reused(brackwind());
        // First activated at another rate and fed noise, so any state surviving deactivation would
        // change the output.
        ASSERT_TRUE(reused.activate(rate == 48000.0 ? 44100.0 : 48000.0, 1024));
        clapTest::render(reused, warmUp, { 1024 });
        reused.deactivate();
        ASSERT_TRUE(reused.activate(rate, 1024));
        // After reactivation at the target rate the output must match a fresh instance exactly.
        EXPECT_EQ(clapTest::render(reused, input, { 1024 }), reference) << "reactivated at " << rate;

        // Warmed up again with 700-frame blocks, then reset, which must likewise clear all state.
        clapTest::render(reused, warmUp, { 700 });
        reused.reset();
        EXPECT_EQ(clapTest::render(reused, input, { 1024 }), reference) << "reset at " << rate;
    }
}

TEST(ClapAudio, ThousandsOfRandomValuesStayFiniteAndDeterministic)
{
    const auto run = []
    {
        Instance instance(brackwind());
        EXPECT_TRUE(instance.activate(48000.0, 64));
        const auto ids = allIds(instance);
        std::mt19937 rng(21);
        // The range -0.5 to 4.5 goes past both ends of every parameter, whose largest maximum is
        // 3.9.
        std::uniform_real_distribution<double> value(-0.5, 4.5); // beyond every range too
        Channels output;
        for (int block = 0; block < 1500; ++block)
        {
            std::vector<ParamEvent> events;
            // Steps of 1 to 40 keep times ascending within the 64-frame block.
            for (std::uint32_t t = 0; t < 64; t += 1 + static_cast<std::uint32_t>(rng() % 40))
                events.push_back({ t, ids[rng() % 4], value(rng) });
            auto piece = clapTest::noise(2, 64, static_cast<std::uint32_t>(block));
            EXPECT_EQ(instance.process(piece, events), CLAP_PROCESS_CONTINUE);
            clapTest::append(output, piece);
        }
        return output;
    };
    const auto first = run();
    for (const auto& channel : first)
        for (const float sample : channel)
            ASSERT_TRUE(std::isfinite(sample));
    // A second run with the same seeds must give identical output.
    EXPECT_EQ(run(), first);
}

TEST(ClapBadInput, ProcessWithoutActivationOrWithoutBuffersIsRefused)
{
    Instance instance(brackwind());
    auto block = clapTest::noise(2, 64, 2);
    const auto untouched = block;
    // Processing before activation is refused and leaves the buffers unchanged.
    EXPECT_EQ(instance.process(block), CLAP_PROCESS_ERROR);
    EXPECT_EQ(block, untouched);

    ASSERT_TRUE(instance.activate(48000.0, 64));
    clap_process_t process{};
    process.frames_count = 64;
    // A zero-initialized process with 64 frames has no audio buffers at all.
    EXPECT_EQ(instance.processRaw(process), CLAP_PROCESS_ERROR); // no buffers at all
    Channels one = clapTest::noise(1, 64, 3);
    EXPECT_EQ(instance.process(one), CLAP_PROCESS_ERROR); // fewer channels than the layout
    process.frames_count = 0;
    // With zero frames no buffers are needed and processing continues.
    EXPECT_EQ(instance.processRaw(process), CLAP_PROCESS_CONTINUE); // an empty block needs none
    Channels empty(2);
    // Two channels of zero frames: no audio, yet the event still applies.
    EXPECT_EQ(instance.process(empty, { { 0, instance.paramId("dry_wet"), 0.5 } }), CLAP_PROCESS_CONTINUE);
    EXPECT_NEAR(instance.paramValue(instance.paramId("dry_wet")), 0.5, 1e-6);
    // A null process pointer is refused.
    EXPECT_EQ(instance.plugin().process(&instance.plugin(), nullptr), CLAP_PROCESS_ERROR);
}

TEST(ClapBadInput, ActivationAtANonsenseRateIsRefused)
{
    Instance instance(brackwind());
    for (const double rate : { 0.0, -48000.0, std::nan(""), std::numeric_limits<double>::infinity() })
        EXPECT_FALSE(instance.plugin().activate(&instance.plugin(), rate, 1, 512)) << rate;
    EXPECT_TRUE(instance.activate(48000.0, 512));
}

TEST(ClapBadInput, EventsOutOfOrderOrPastTheBlockApplyWithoutHarm)
{
    Instance instance(brackwind());
    ASSERT_TRUE(instance.activate(48000.0, 256));
    const auto ids = allIds(instance);
    auto block = clapTest::noise(2, 256, 6);
    // Out of order: the late one applies where processing stands; past the end: after the block.
    ASSERT_EQ(instance.process(block, { { 200, ids[0], 0.3 }, { 50, ids[0], 0.7 }, { 9000, ids[3], 0.9 } }),
              CLAP_PROCESS_CONTINUE);
    EXPECT_NEAR(instance.paramValue(ids[0]), 0.7, 1e-6);
    EXPECT_NEAR(instance.paramValue(ids[3]), 0.9, 1e-6);
    // Disordered events must still leave every sample finite.
    for (const auto& channel : block)
        for (const float sample : channel)
            ASSERT_TRUE(std::isfinite(sample));
}

TEST(ClapState, RoundTripsThroughStreamsOfEveryPieceSize)
{
    Instance source(brackwind());
    setValues(source, { { "dry_wet", 0.25 }, { "variation", 0.6 }, { "comb_time", 0.042 }, { "feedback", 1.0 } });
    clapHost::Bytes whole;
    ASSERT_TRUE(source.save(whole));
    // Over 100 bytes, so even 100-byte pieces split the state in at least two.
    ASSERT_GT(whole.size(), 100u);
    for (const std::size_t piece : { std::size_t{ 1 }, std::size_t{ 7 }, std::size_t{ 100 } })
    {
        clapHost::Bytes bytes;
        // Writing in pieces must give the same bytes as writing at once.
        ASSERT_TRUE(source.save(bytes, { piece })) << piece;
        EXPECT_EQ(bytes, whole) << piece;
        Instance target(brackwind());
        // Reading back in the same pieces restores every value, and saving again gives the same
        // bytes.
        ASSERT_TRUE(target.load(whole, { piece })) << piece;
        EXPECT_EQ(allValues(target), allValues(source)) << piece;
        EXPECT_EQ(saved(target), whole) << piece;
        // Each fresh target asks the host to rescan values exactly once per load.
        EXPECT_EQ(target.valueRescans, 1);
    }
}

TEST(ClapState, StreamsThatFailChangeNothingAndReportFailure)
{
    Instance source(brackwind());
    setValues(source, { { "dry_wet", 0.25 }, { "comb_time", 2.5 } });
    const auto state = saved(source);

    struct Case
    {
        const char* what;
        clapHost::StreamShape shape;
    };
    // Each read case is named after the stream failure it shapes.
    const Case reads[] = {
        { "fails at once", { 0, 0, false } },
        { "fails after 100 bytes", { 7, 100, false } },
        { "fails one byte short", { 0, state.size() - 1, false } },
        { "ends after 100 bytes", { 0, 100, true } },
    };
    for (const auto& c : reads)
    {
        Instance target(brackwind());
        const auto before = saved(target);
        // Each read failure is reported, the target's state stays as it was and no rescan is asked
        // for.
        EXPECT_FALSE(target.load(state, c.shape)) << c.what;
        EXPECT_EQ(saved(target), before) << c.what;
        EXPECT_EQ(target.valueRescans, 0) << c.what;
    }

    const Case writes[] = {
        { "fails at once", { 0, 0, false } },
        { "fails after 100 bytes", { 1, 100, false } },
        { "stops taking bytes", { 0, 100, true } },
    };
    for (const auto& c : writes)
    {
        clapHost::Bytes bytes;
        // Every write failure, including a stream that stops taking bytes, makes save return
        // false.
        EXPECT_FALSE(source.save(bytes, c.shape)) << c.what;
    }
}

TEST(ClapState, RefusesWhatIsNotItsStateAndKeepsItsValues)
{
    Instance instance(brackwind());
    setValues(instance, { { "feedback", 0.75 } });
    const auto before = saved(instance);
    auto truncated = before;
    truncated.resize(before.size() / 2);
    // An empty stream, three stray bytes and half of a real state are each refused.
    for (const auto& bytes : { clapHost::Bytes{}, clapHost::Bytes{ 1, 2, 3 }, truncated })
    {
        EXPECT_FALSE(instance.load(bytes));
        // After each refusal the saved state is byte for byte the one before.
        EXPECT_EQ(saved(instance), before);
    }
}
