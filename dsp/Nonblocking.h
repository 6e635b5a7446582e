#pragma once

// BRACKWIND_NONBLOCKING marks what runs on the audio thread. Clang 20 and later know
// the attribute: with -Wfunction-effects (the BRACKWIND_RTSAN build) they check that
// such a function allocates, locks, throws and waits on nothing, through everything
// it calls. Other compilers get nothing: GCC would warn about an unknown attribute,
// and the web build's emscripten has an older clang.
#if defined(__has_cpp_attribute)
#if __has_cpp_attribute(clang::nonblocking)
#define BRACKWIND_NONBLOCKING [[clang::nonblocking]]
#endif
#endif
#ifndef BRACKWIND_NONBLOCKING
#define BRACKWIND_NONBLOCKING
#endif
