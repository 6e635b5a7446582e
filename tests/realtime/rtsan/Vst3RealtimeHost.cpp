// A VST3 host of the tests' own, built with RealtimeSanitizer. It loads a module as hosts
// do and runs every case of RealtimeCases.h through the component's process() on an audio
// thread, with only that call in the real-time section. Meanwhile its main thread, as a
// Linux host's UI thread does, runs the host's loop (the plug-in's framework makes it its
// message thread), saves and restores the component's state, moves parameters from the
// controller's side, and opens, paints and closes the editor in a window of its own, so
// that any lock the wrapper could wait on is contended. Run it under an X server (Xvfb).
// A blocking call inside process() ends the program with the sanitizer's report.
//   brackwind_rt_vst3 MODULE.so
#include "HostStream.h"
#include "RealtimeCases.h"
#include "RealtimeSection.h"
#include "Vst3HostContext.h"
#include "Vst3Session.h"
#include "X11HostWindow.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace Steinberg;

namespace
{
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "brackwind_rt_vst3: %s\n", what);
    std::exit(2);
}

Vst3HostContext hostContext;

// What the UI thread did while a case ran.
struct Contention
{
    int states = 0;
    int editors = 0;
};

// The editor opened in a window of the host's, shown for a while, and closed.
void showEditor(const vst3Session::Plugin& plugin)
{
    auto* view = plugin.controller->createView(Vst::ViewType::kEditor);
    if (view == nullptr)
        fail("the controller has no editor");
    {
        const X11HostWindow window;
        view->setFrame(&hostContext);
        if (view->attached(window.handle(), kPlatformTypeX11EmbedWindowID) != kResultTrue)
            fail("the editor does not attach to an X11 window");
        hostContext.pump(std::chrono::milliseconds(40));
        view->removed();
    }
    view->setFrame(nullptr);
    view->release();
}

// The UI thread's work while the audio thread runs: the host's loop, the state saved and
// restored, parameters moved from the controller's side (the controller hands them to the
// plug-in at once, as it does while the host's transport is stopped), and every few
// rounds the editor.
Contention contend(const vst3Session::Plugin& plugin, const std::atomic<bool>& running)
{
    Contention done;
    realtimeCases::Random random(99u);
    for (int round = 0; running.load(); ++round)
    {
        hostContext.pump(std::chrono::milliseconds(2));
        if (plugin.controller != nullptr && round % 10 == 9)
        {
            showEditor(plugin);
            ++done.editors;
        }
        hostStream::Stream saved;
        if (plugin.component->getState(&saved) != kResultTrue)
            fail("getState failed");
        hostStream::Stream restored(saved.contents());
        if (plugin.component->setState(&restored) != kResultTrue)
            fail("setState failed");
        ++done.states;
        if (plugin.controller != nullptr)
            for (const auto& name : realtimeCases::parameterNames)
                if (const auto id = plugin.parameterId(name))
                    plugin.controller->setParamNormalized(*id, random.unit());
    }
    return done;
}

void runCase(const vst3Session::Plugin& plugin, const realtimeCases::Case& c)
{
    const auto blocks = realtimeCases::plan(c);
    const auto noise = realtimeCases::noise();
    vst3Session::StereoBlock io(realtimeCases::maxBlock);
    vst3Session::Changes changes;

    vst3Session::activate(plugin, c.sampleRate, realtimeCases::maxBlock);
    std::atomic<bool> running{ true };
    long frames = 0;
    std::thread audio(
        [&]
        {
            for (const auto& block : blocks)
            {
                // The host's own work, outside the section: the block's input and its changes.
                std::copy(noise.begin(), noise.end(), io.in.begin());
                changes.used = 0;
                for (std::size_t p = 0; p < realtimeCases::parameterNames.size(); ++p)
                    if (const auto id = plugin.parameterId(realtimeCases::parameterNames[p]);
                        id && !block.points[p].empty())
                    {
                        auto& queue = changes.add(*id);
                        for (const auto& point : block.points[p])
                            queue.points.push_back({ point.offset, point.normalised });
                    }
                if (const auto bypass = plugin.bypassId(); bypass && block.bypass >= 0)
                    changes.add(*bypass).points.push_back({ 0, static_cast<double>(block.bypass) });

                auto data = io.data(block.frames, &changes);
                tresult result = kResultFalse;
                auto call = [&] { result = plugin.processor->process(data); };
                inRealtimeSection(call);
                if (result != kResultTrue)
                    fail("process failed");
                frames += block.frames;
                realtimeCases::pace(c, block.frames);
            }
            running.store(false);
        });
    const auto done = contend(plugin, running);
    audio.join();
    vst3Session::deactivate(plugin);
    std::printf("vst3: %s at %.0f Hz: %ld frames; meanwhile %d states saved and restored, the editor opened %d "
                "times\n",
                c.name, c.sampleRate, frames, done.states, done.editors);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: brackwind_rt_vst3 MODULE.so\n");
        return 2;
    }
    try
    {
        const auto plugin = vst3Session::load(argv[1], static_cast<Vst::IHostApplication*>(&hostContext));
        for (const auto& c : realtimeCases::cases)
            runCase(plugin, c);
    }
    catch (const std::exception& e)
    {
        fail(e.what());
    }
    std::printf("vst3: 0 RealtimeSanitizer reports\n");
    return 0;
}
