#pragma once

#include <stdexcept>

namespace render
{
// Ctrl-C (SIGINT) and SIGTERM ask a render to stop: from catchInterrupts() on,
// they set a flag that the render loop checks between chunks, so that it unwinds,
// removes its temporary files and exits with 128 + the signal's number. A second
// signal ends the program at once.
void catchInterrupts();

// The signal that asked to stop, or 0.
int interruptingSignal();

struct Interrupted : std::runtime_error
{
    explicit Interrupted(int signalNumber);
    int signal;
};

// Throws Interrupted if a signal asked to stop.
void throwIfInterrupted();
} // namespace render
