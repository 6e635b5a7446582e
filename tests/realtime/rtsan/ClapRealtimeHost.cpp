// A CLAP host of the tests' own (tests/clap/ClapTestHost), built with RealtimeSanitizer.
// It loads a .clap module by path and runs every case of RealtimeCases.h through the
// plug-in's process() on an audio thread, with only that call (and, where the bypass
// case switches, a reset before it) in the real-time section; each case activates the
// plug-in again at its own rate. Meanwhile the main thread runs the host's loop (the
// plug-in's main-thread callback, where it tells its parameters' listeners of the host's
// changes, and the descriptors and timers of the editor's event loop), saves and
// restores the state, loads the factory presets its crawl found (preset-load), and opens,
// paints and closes the editor in a window of its own, so that any lock the plug-in could
// wait on is contended. Run it under an X server
// (Xvfb). A blocking call inside process() ends the program with the sanitizer's report.
//   brackwind_rt_clap MODULE.clap
#include "ClapPresetCrawl.h"
#include "ClapTestHost.h"
#include "RealtimeCases.h"
#include "RealtimeSection.h"
#include "X11HostWindow.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "brackwind_rt_clap: %s\n", what.c_str());
    std::exit(2);
}

// The plug-in's output events, dropped: a host's queue takes them without allocating.
const clap_output_events_t dropped{ nullptr,
                                    [](const clap_output_events_t*, const clap_event_header_t*) { return true; } };

// The editor opened in a window of the host's, shown for a while, and closed; false for a
// plug-in without one.
bool showEditor(clapHost::Instance& instance)
{
    if (instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI) == nullptr)
        return false;
    const X11HostWindow window;
    const clapHost::Editor editor(instance, window.id());
    instance.runEventLoop(std::chrono::milliseconds(40));
    return true;
}

void runCase(clapHost::Instance& instance, const realtimeCases::Case& c, const std::vector<std::string>& presets)
{
    std::array<clap_id, 4> ids{};
    std::array<double, 4> lowest{}, highest{};
    for (std::size_t p = 0; p < ids.size(); ++p)
    {
        ids[p] = instance.paramId(realtimeCases::parameterNames[p]);
        clap_param_info_t info{};
        for (std::uint32_t i = 0; i < instance.params().count(&instance.plugin()); ++i)
            if (instance.params().get_info(&instance.plugin(), i, &info) && info.id == ids[p])
            {
                lowest[p] = info.min_value;
                highest[p] = info.max_value;
            }
    }
    const auto blocks = realtimeCases::plan(c);
    auto noise = realtimeCases::noise();
    std::vector<float> out(noise.size());
    float* inChannels[] = { noise.data(), noise.data() + realtimeCases::maxBlock };
    float* outChannels[] = { out.data(), out.data() + realtimeCases::maxBlock };
    clap_audio_buffer_t inBuffer{ inChannels, nullptr, 2, 0, 0 };
    clap_audio_buffer_t outBuffer{ outChannels, nullptr, 2, 0, 0 };

    if (!instance.activate(c.sampleRate, realtimeCases::maxBlock))
        fail("the plug-in does not activate");
    std::atomic<bool> running{ true };
    long frames = 0;
    int previousBypass = -1;
    std::thread audio(
        [&]
        {
            for (const auto& block : blocks)
            {
                // The host's own work, outside the section: the block's events, in time order.
                std::vector<clapHost::ParamEvent> changes;
                for (std::size_t p = 0; p < ids.size(); ++p)
                    if (ids[p] != CLAP_INVALID_ID)
                        for (const auto& point : block.points[p])
                            changes.push_back({ static_cast<std::uint32_t>(point.offset), ids[p],
                                                lowest[p] + (highest[p] - lowest[p]) * point.normalised });
                std::sort(changes.begin(), changes.end(),
                          [](const auto& a, const auto& b)
                          { return a.time != b.time ? a.time < b.time : a.id < b.id; });
                const clapHost::EventList events(changes);
                clap_process_t process{};
                process.steady_time = -1;
                process.frames_count = static_cast<std::uint32_t>(block.frames);
                process.audio_inputs = &inBuffer;
                process.audio_outputs = &outBuffer;
                process.audio_inputs_count = process.audio_outputs_count = 1;
                process.in_events = events.list();
                process.out_events = &dropped;

                clap_process_status status = CLAP_PROCESS_ERROR;
                // Where the case switches the bypass, the host resets the plug-in before the
                // block (an audio-thread call, as on a jump of the host's transport).
                const bool resetFirst = block.bypass != previousBypass;
                previousBypass = block.bypass;
                auto call = [&]
                {
                    if (resetFirst)
                        instance.reset();
                    status = instance.processRaw(process);
                };
                inRealtimeSection(call);
                if (status == CLAP_PROCESS_ERROR)
                    fail("process failed");
                frames += block.frames;
                realtimeCases::pace(c, block.frames);
            }
            running.store(false);
        });
    int states = 0, editors = 0;
    for (; running.load(); ++states)
    {
        instance.runEventLoop(std::chrono::milliseconds(1));
        if (states % 10 == 9 && showEditor(instance))
            ++editors;
        clapHost::Bytes state;
        if (!instance.save(state) || !instance.load(state))
            fail("the state could not be saved and restored");
        if (presets.empty())
            continue;
        const auto& preset = presets[static_cast<std::size_t>(states) % presets.size()];
        if (!instance.loadPreset(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, preset.c_str()))
            fail("preset " + preset + " did not load");
    }
    audio.join();
    instance.deactivate();
    std::printf("clap: %s at %.0f Hz: %ld frames; meanwhile %d states saved and restored (and as many presets "
                "loaded, where the plug-in has them), the editor opened %d times\n",
                c.name, c.sampleRate, frames, states, editors);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: brackwind_rt_clap MODULE.clap\n");
        return 2;
    }
    std::string error;
    auto module = clapHost::Module::load(argv[1], error);
    if (module == nullptr)
        fail(error);
    try
    {
        // The factory presets' keys, as a host's crawl finds them (none for a module without).
        std::vector<std::string> presets;
        if (module->entry().get_factory(CLAP_PRESET_DISCOVERY_FACTORY_ID) != nullptr)
            for (const auto& preset : clapHost::crawlPresets(module->entry(), CLAP_PRESET_DISCOVERY_FACTORY_ID).presets)
                if (preset.kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN)
                    presets.push_back(preset.loadKey);
        clapHost::Instance instance(*module, { true, true });
        for (const auto& c : realtimeCases::cases)
            runCase(instance, c, presets);
    }
    catch (const std::exception& e)
    {
        fail(e.what());
    }
    std::printf("clap: 0 RealtimeSanitizer reports\n");
    return 0;
}
