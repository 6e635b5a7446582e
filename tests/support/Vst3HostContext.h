#pragma once

// What a Linux VST3 host offers a plug-in for its user interface: the host's run loop
// (Linux::IRunLoop, handed to the factory as its host context and to a view through its
// frame), which the plug-in's framework registers its file descriptors with; the host's
// thread that pumps the loop becomes the framework's message thread. A view embeds
// itself in an X11 window of the host's (X11HostWindow.h).
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsthostapplication.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>
#include <vector>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class Vst3HostContext final : public Steinberg::Vst::IHostApplication,
                              public Steinberg::Linux::IRunLoop,
                              public Steinberg::IPlugFrame
{
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        using namespace Steinberg;
        if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop_iid))
            *obj = static_cast<Linux::IRunLoop*>(this);
        else if (FUnknownPrivate::iidEqual(iid, IPlugFrame_iid))
            *obj = static_cast<IPlugFrame*>(this);
        else if (FUnknownPrivate::iidEqual(iid, Vst::IHostApplication_iid) ||
                 FUnknownPrivate::iidEqual(iid, FUnknown_iid))
            *obj = static_cast<Vst::IHostApplication*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    // Lives as long as the host: no reference counting.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override
    {
        const char* ours = "brackwind realtime test host";
        for (std::size_t i = 0; i <= std::strlen(ours); ++i)
            name[i] = static_cast<Steinberg::Vst::TChar>(ours[i]);
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID, Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNotImplemented;
    }

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override
    {
        handlers.emplace_back(handler, fd);
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override
    {
        handlers.erase(
            std::remove_if(handlers.begin(), handlers.end(), [handler](const auto& h) { return h.first == handler; }),
            handlers.end());
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override
    {
        timers.push_back({ handler, std::chrono::milliseconds(milliseconds), Clock::now() });
        return Steinberg::kResultTrue;
    }
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override
    {
        timers.erase(
            std::remove_if(timers.begin(), timers.end(), [handler](const auto& t) { return t.handler == handler; }),
            timers.end());
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) override
    {
        return view->onSize(newSize);
    }

    // The host's loop for a while: the registered descriptors that are readable, and the
    // timers that are due, are called on this thread.
    void pump(std::chrono::milliseconds duration)
    {
        const auto end = Clock::now() + duration;
        do
        {
            std::vector<pollfd> fds;
            for (const auto& h : handlers)
                fds.push_back({ h.second, POLLIN, 0 });
            ::poll(fds.data(), fds.size(), 2);
            const auto ready = handlers; // a handler may change the list
            for (std::size_t i = 0; i < fds.size(); ++i)
                if ((fds[i].revents & POLLIN) != 0)
                    ready[i].first->onFDIsSet(ready[i].second);
            const auto due = timers;
            for (const auto& t : due)
                if (Clock::now() - t.last >= t.interval)
                {
                    t.handler->onTimer();
                    for (auto& kept : timers)
                        if (kept.handler == t.handler)
                            kept.last = Clock::now();
                }
        } while (Clock::now() < end);
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Timer
    {
        Steinberg::Linux::ITimerHandler* handler;
        std::chrono::milliseconds interval;
        Clock::time_point last;
    };
    std::vector<std::pair<Steinberg::Linux::IEventHandler*, Steinberg::Linux::FileDescriptor>> handlers;
    std::vector<Timer> timers;
};
#pragma GCC diagnostic pop
