#pragma once

// Flush-to-zero and denormals-are-zero for a scope, as juce::ScopedNoDenormals sets them
// around the plug-in's processBlock, with the caller's mode back at the end: for what runs
// the engine without JUCE (the web engine, the tests, the benchmarks). A decay then ends
// in a zero of its own sign, as in the plug-in. Where there is no such mode
// (WebAssembly) it does nothing.

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define ZIL_HAS_FLUSH_DENORMALS 1
#endif

namespace zil
{
class ScopedFlushDenormals
{
public:
    // on: set both modes; off: clear them (a reference run without flushing).
    explicit ScopedFlushDenormals(bool on = true) noexcept
    {
#ifdef ZIL_HAS_FLUSH_DENORMALS
        constexpr unsigned int flushBits = 0x8040; // FTZ | DAZ
        previous = _mm_getcsr();
        _mm_setcsr(on ? (previous | flushBits) : (previous & ~flushBits));
#else
        static_cast<void>(on);
#endif
    }

    ~ScopedFlushDenormals()
    {
#ifdef ZIL_HAS_FLUSH_DENORMALS
        _mm_setcsr(previous);
#endif
    }

    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
#ifdef ZIL_HAS_FLUSH_DENORMALS
    unsigned int previous = 0;
#endif
};
} // namespace zil
