#pragma once

// The audio thread's real-time section in the tests' RealtimeSanitizer hosts. They are
// built with -fsanitize=realtime, which enters the real-time context on entry to every
// function marked nonblocking and leaves it on return: inside, any allocation, lock,
// wait or other blocking call is reported, whichever library makes it (the plug-in
// binary under test is not instrumented: the sanitizer's run-time intercepts the calls
// themselves), and the report ends the program with a failure.
//
// Only the plug-in's processing call runs in it: loading, activation, the hosts' own
// bookkeeping and the other threads are outside.

// The callable is not nonblocking itself (it calls into the plug-in), which is the point:
// the compile-time check is off for the hosts (-Wno-function-effects), the run-time one on.
template <typename Call>
void inRealtimeSection(Call& call) [[clang::nonblocking]]
{
    call();
}
