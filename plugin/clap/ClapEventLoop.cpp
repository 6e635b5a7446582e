/*
 * Runs the framework's Linux event loop from the host's main thread. The constructor uses
 * posix-fd-support when the host offers both register and unregister, and only otherwise falls
 * back to timer-support, so at most one of the two is used. In fd mode, registered mirrors the
 * framework's descriptor set, kept sorted for binary search. In timer mode, onTimer polls every
 * framework descriptor each period. Set changes reported off the main thread raise fdsChanged and
 * are applied at the next onFd.
 */
#include "ClapEventLoop.h"

#include <poll.h>

#include <algorithm>

namespace brackwindClap
{
namespace
{
// The timer that runs the loop when the host watches no descriptors: often enough for
// the editor's 30 frames a second and a drag's pointer motion.
constexpr std::uint32_t pollingPeriodMs = 10;

template <typename Extension>
const Extension* hostExtension(const clap_host_t* host, const char* id)
{
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;
    return static_cast<const Extension*>(host->get_extension(host, id));
}

// A table missing either function counts as no support at all.
const clap_host_posix_fd_support_t* usableFdSupport(const clap_host_t* host)
{
    const auto* fds = hostExtension<clap_host_posix_fd_support_t>(host, CLAP_EXT_POSIX_FD_SUPPORT);
    return fds != nullptr && fds->register_fd != nullptr && fds->unregister_fd != nullptr ? fds : nullptr;
}

const clap_host_timer_support_t* usableTimerSupport(const clap_host_t* host)
{
    const auto* timer = hostExtension<clap_host_timer_support_t>(host, CLAP_EXT_TIMER_SUPPORT);
    return timer != nullptr && timer->register_timer != nullptr && timer->unregister_timer != nullptr ? timer : nullptr;
}
} // namespace

bool HostEventLoop::hostCanRun(const clap_host_t* host)
{
    return usableFdSupport(host) != nullptr || usableTimerSupport(host) != nullptr;
}

HostEventLoop::HostEventLoop(const clap_host_t* clapHost)
    : host(clapHost)
    , hostFds(usableFdSupport(clapHost))
    , hostTimer(hostFds == nullptr ? usableTimerSupport(clapHost) : nullptr)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::LinuxEventLoopInternal::registerLinuxEventLoopListener(*this);
    followFramework();
    // register_timer may write timerId even on failure; resetting it makes onTimer ignore every
    // call and the destructor skip unregister_timer.
    if (hostTimer != nullptr && !hostTimer->register_timer(host, pollingPeriodMs, &timerId))
        timerId = CLAP_INVALID_ID;
}

HostEventLoop::~HostEventLoop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener(*this);
    if (hostTimer != nullptr && timerId != CLAP_INVALID_ID)
        hostTimer->unregister_timer(host, timerId);
    // registered holds only descriptors the host accepted.
    if (hostFds != nullptr)
        for (const int fd : registered)
            hostFds->unregister_fd(host, fd);
}

void HostEventLoop::fdCallbacksChanged()
{
    // Only the main thread may call the host: elsewhere the change waits for its next call.
    if (juce::MessageManager::existsAndIsCurrentThread())
        followFramework();
    else
        fdsChanged.store(true);
}

void HostEventLoop::followFramework()
{
    // Cleared before the set is read, so a change reported during this call raises it again.
    fdsChanged.store(false);
    if (hostFds == nullptr)
        return;
    auto current = juce::LinuxEventLoopInternal::getRegisteredFds();
    // Sorted for the searches below; registered is built from it in order, so it stays sorted too.
    std::sort(current.begin(), current.end());
    for (const int fd : registered)
        if (!std::binary_search(current.begin(), current.end(), fd))
            hostFds->unregister_fd(host, fd);
    std::vector<int> kept;
    // Example: registered {3,5}, current {5,7}: 3 is unregistered, 5 kept without a second
    // register_fd, 7 registered, giving {5,7}. A descriptor the host refuses is left out and tried
    // again on the next call.
    for (const int fd : current)
        if (std::binary_search(registered.begin(), registered.end(), fd) ||
            hostFds->register_fd(host, fd, CLAP_POSIX_FD_READ))
            kept.push_back(fd);
    registered = std::move(kept);
}

void HostEventLoop::onFd(int fd, clap_posix_fd_flags_t flags)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (fdsChanged.load())
        followFramework();
    // Only a descriptor of the framework's, and only when readable: its callbacks read.
    if ((flags & CLAP_POSIX_FD_READ) != 0 && std::binary_search(registered.begin(), registered.end(), fd))
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd);
}

void HostEventLoop::onTimer(clap_id timer)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (timer == timerId && timerId != CLAP_INVALID_ID)
        dispatchReady();
}

void HostEventLoop::dispatchReady()
{
    std::vector<pollfd> fds;
    for (const int fd : juce::LinuxEventLoopInternal::getRegisteredFds())
        fds.push_back({ fd, POLLIN, 0 });
    // A zero timeout returns at once; nothing ready or an error dispatches nothing.
    if (fds.empty() || ::poll(fds.data(), fds.size(), 0) <= 0)
        return;
    for (const auto& fd : fds)
        if ((fd.revents & POLLIN) != 0)
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(fd.fd);
}
} // namespace brackwindClap
