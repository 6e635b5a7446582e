#pragma once

// The framework's event loop run by a CLAP host, on its main thread, without a thread of
// the host's. On Linux the framework does all its work (its messages, timers and the X11
// connection) in callbacks on file descriptors. With the host's posix-fd-support, each
// of those descriptors is registered with the host, following the framework as the set
// changes; with only timer-support, a timer of the host's polls them without waiting.
#include "ClapExtensions.h"

#include <clap/ext/timer-support.h>

#include <juce_events/juce_events.h>
#include <juce_events/native/juce_EventLoopInternal_linux.h>

#include <atomic>
#include <vector>

namespace brackwindClap
{
class HostEventLoop final : private juce::LinuxEventLoopInternal::Listener
{
public:
    // True when the host offers a way to run the loop.
    static bool hostCanRun(const clap_host_t* host);

    // [main-thread] Attaches the framework's descriptors to the host; detaches them when
    // it goes.
    explicit HostEventLoop(const clap_host_t* host);
    ~HostEventLoop() override;
    HostEventLoop(const HostEventLoop&) = delete;
    HostEventLoop& operator=(const HostEventLoop&) = delete;

    // [main-thread] The host's calls: a descriptor is ready, or the timer is due.
    void onFd(int fd, clap_posix_fd_flags_t flags);
    void onTimer(clap_id timer);

private:
    void fdCallbacksChanged() override;
    // Registers the framework's new descriptors with the host and drops the ones gone.
    void followFramework();
    void dispatchReady();

    const clap_host_t* const host;
    const clap_host_posix_fd_support_t* const hostFds;
    const clap_host_timer_support_t* const hostTimer;
    std::vector<int> registered;
    clap_id timerId = CLAP_INVALID_ID;
    // The framework changed its set off the main thread: followed at the next call.
    std::atomic<bool> fdsChanged{ false };
};
} // namespace brackwindClap
