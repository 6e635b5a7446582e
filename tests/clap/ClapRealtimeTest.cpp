// The CLAP's audio-thread calls (process, flush while active, reset) neither allocate
// nor lock, watched with the project's audio-thread watch (tests/realtime), which sees
// into the loaded module: the executable's allocation functions and mutex lock come
// before the libraries'. Every buffer and event list is made before the watch starts;
// the host's main thread may load presets meanwhile, unwatched.
#include "../realtime/AudioThreadWatch.h"
#include "ClapPresetCrawl.h"
#include "ClapTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using clapHost::Instance;
using clapHost::ParamEvent;

namespace
{
// An output queue that takes nothing: the host's side allocates nothing either.
clap_output_events_t refusingOutput()
{
    clap_output_events_t out{};
    out.try_push = [](const clap_output_events_t*, const clap_event_header_t*) { return false; };
    return out;
}

struct Block
{
    Block(int frames, const std::vector<ParamEvent>& events)
        : channels(clapTest::noise(2, frames, static_cast<std::uint32_t>(frames)))
        , list(events)
    {
        pointers = { channels[0].data(), channels[1].data() };
        buffer = { pointers.data(), nullptr, 2, 0, 0 };
        process.frames_count = static_cast<std::uint32_t>(frames);
        process.steady_time = -1;
        process.audio_inputs = &buffer;
        process.audio_outputs = &buffer;
        process.audio_inputs_count = 1;
        process.audio_outputs_count = 1;
        process.in_events = list.list();
        process.out_events = &out;
    }
    clapTest::Channels channels;
    clapHost::EventList list;
    std::vector<float*> pointers;
    clap_audio_buffer_t buffer{};
    clap_output_events_t out = refusingOutput();
    clap_process_t process{};
};

std::string describe(const watch::Counts& counts)
{
    return std::to_string(counts.allocations) + " allocations, " + std::to_string(counts.frees) + " frees, " +
           std::to_string(counts.locks) + " locks";
}
} // namespace

TEST(ClapRealtime, TheWatchSeesIntoTheModule)
{
    Instance instance(clapTest::brackwind());
    clapHost::Bytes bytes;
    bytes.reserve(1 << 16);
    watch::Counts counts;
    {
        const watch::Scope scope;
        instance.save(bytes); // a main-thread call: it builds the state's text
        counts = scope.counts();
    }
    EXPECT_GT(counts.allocations, 0u);
}

TEST(ClapRealtime, AudioThreadCallsNeitherAllocateNorLock)
{
    Instance instance(clapTest::brackwind());
    std::vector<clap_id> ids;
    for (const char* name : { "dry_wet", "variation", "comb_time", "feedback" })
        ids.push_back(instance.paramId(name));

    struct Case
    {
        const char* what;
        double rate;
        std::vector<int> sizes;
        bool automate;
    };
    const Case cases[] = {
        { "defaults, blocks of 512", 48000.0, { 512 }, false },
        { "automation, blocks of 1", 44100.0, { 1 }, true },
        { "automation, blocks of 4096", 96000.0, { 4096 }, true },
        { "automation, varying blocks", 48000.0, { 7, 300, 1, 4096, 64, 0, 1000 }, true },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(instance.activate(c.rate, 4096)) << c.what;
        std::vector<std::unique_ptr<Block>> blocks;
        for (int round = 0; round < 4; ++round)
            for (const int frames : c.sizes)
            {
                std::vector<ParamEvent> events;
                if (c.automate && frames > 0)
                    for (std::uint32_t t = 0; t < static_cast<std::uint32_t>(frames);
                         t += 1 + static_cast<std::uint32_t>(frames) / 3)
                        for (std::size_t p = 0; p < ids.size(); ++p)
                            // Feedback reaches 1 (freeze) and leaves it; comb_time glides.
                            events.push_back({ t, ids[p],
                                               p == 3 ? (round % 2 == 0 ? 1.0 : 0.5)
                                                      : 0.1 + 0.2 * (round + static_cast<double>(t % 3)) });
                blocks.push_back(std::make_unique<Block>(frames, events));
            }
        const clapHost::EventList flushEvents({ { 0, ids[0], 0.3 }, { 0, ids[2], 2.0 } });
        auto out = refusingOutput();

        watch::Counts counts;
        {
            const watch::Scope scope;
            for (const auto& block : blocks)
                EXPECT_EQ(instance.processRaw(block->process), CLAP_PROCESS_CONTINUE);
            instance.params().flush(&instance.plugin(), flushEvents.list(), &out);
            instance.reset();
            for (const auto& block : blocks)
                instance.processRaw(block->process);
            counts = scope.counts();
        }
        EXPECT_EQ(counts.allocations + counts.frees + counts.locks, 0u) << c.what << ": " << describe(counts);
        instance.runMainThreadCallback();
        instance.deactivate(); // reactivated at the next case's rate
    }
}

TEST(ClapRealtime, ProcessingNeitherAllocatesNorLocksWhileTheHostLoadsPresets)
{
    // The host's main thread loads the factory presets in turn, by the keys its crawl
    // found, while its audio thread processes: only the audio thread is watched.
    std::vector<std::string> keys;
    for (const auto& preset :
         clapHost::crawlPresets(clapTest::brackwind().entry(), CLAP_PRESET_DISCOVERY_FACTORY_ID).presets)
        if (preset.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN)
            keys.push_back(preset.loadKey);
    ASSERT_FALSE(keys.empty());

    Instance instance(clapTest::brackwind());
    ASSERT_TRUE(instance.activate(48000.0, 512));
    std::vector<std::unique_ptr<Block>> blocks;
    for (int i = 0; i < 400; ++i)
        blocks.push_back(std::make_unique<Block>(i % 3 == 0 ? 512 : 97, std::vector<ParamEvent>{}));

    std::atomic<bool> processing{ true };
    watch::Counts counts;
    std::thread audio(
        [&]
        {
            {
                const watch::Scope scope;
                for (const auto& block : blocks)
                    instance.processRaw(block->process);
                counts = scope.counts();
            }
            processing.store(false);
        });
    std::size_t loads = 0;
    for (; processing.load(); ++loads)
        if (!instance.loadPreset(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, keys[loads % keys.size()].c_str()))
        {
            ADD_FAILURE() << "preset " << keys[loads % keys.size()] << " did not load";
            break;
        }
    audio.join();
    EXPECT_GT(loads, 0u);
    EXPECT_EQ(counts.allocations + counts.frees + counts.locks, 0u) << describe(counts);
    instance.runMainThreadCallback();
}
