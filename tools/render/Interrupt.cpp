/*
 * Turns SIGINT and SIGTERM into a value the render can poll. The handler only stores the signal
 * number in a lock-free atomic. throwIfInterrupted turns that value into an Interrupted exception,
 * whose message and signal the caller reports.
 */
#include "Interrupt.h"

#include <atomic>
#include <csignal>

namespace render
{
namespace
{
std::atomic<int> caughtSignal{ 0 };
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

extern "C" void onSignal(int signalNumber)
{
    caughtSignal.store(signalNumber);
}
} // namespace

void catchInterrupts()
{
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND puts back the default action once the handler runs, so a second signal ends the
    // process.
    action.sa_flags = static_cast<int>(SA_RESETHAND); // the second one is not caught
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int interruptingSignal()
{
    return caughtSignal.load();
}

// SIGINT reads "interrupted" and any other signal reads "terminated".
Interrupted::Interrupted(int signalNumber)
    : std::runtime_error(signalNumber == SIGINT ? "interrupted" : "terminated")
    , signal(signalNumber)
{
}

void throwIfInterrupted()
{
    if (const int signalNumber = caughtSignal.load(); signalNumber != 0)
        throw Interrupted(signalNumber);
}
} // namespace render
