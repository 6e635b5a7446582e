#pragma once

// Flush-to-zero and denormals-are-zero for a scope, as juce::ScopedNoDenormals sets them
// around the plug-in's processBlock, with the caller's mode back at the end: for what runs
// the engine without JUCE (the web engine's native twin, the tests, the benchmarks). A
// decay then ends in a zero of its own sign, as in the plug-in.
//
// x86-64: MXCSR's FTZ and DAZ bits. aarch64: FPCR's FZ bit, which flushes subnormal
// operands as well as results. Both flush a result that is tiny, but x86 judges that
// after rounding and aarch64 before: an exact product in [2^-126 - 2^-151, 2^-126)
// gives 2^-126 on x86 and zero on aarch64. WebAssembly has no such mode: there the
// engine flushes in software, as x86 does (FlushedArithmetic.h), and this does nothing.
// A native build that flushes in software (the web engine's native twin) clears the
// modes instead, to compute as WebAssembly does.

#include "FlushedArithmetic.h"
#include "Nonblocking.h"

#include <cstdint>

#if defined(__x86_64__) || defined(__SSE__)
#include <xmmintrin.h>
#define ZIL_HAS_FLUSH_DENORMALS 1
#elif defined(__aarch64__)
#define ZIL_HAS_FLUSH_DENORMALS 1
#endif

namespace zil
{
class ScopedFlushDenormals
{
public:
    // on: set the modes; off: clear them (a reference run without flushing).
    explicit ScopedFlushDenormals(bool on = true) noexcept BRACKWIND_NONBLOCKING
    {
#ifdef ZIL_HAS_FLUSH_DENORMALS
        previous = readModes();
        writeModes(on && !flushed::inSoftware ? (previous | flushBits) : (previous & ~flushBits));
#else
        static_cast<void>(on);
#endif
    }

    ~ScopedFlushDenormals() BRACKWIND_NONBLOCKING
    {
#ifdef ZIL_HAS_FLUSH_DENORMALS
        writeModes(previous);
#endif
    }

    ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

private:
#if defined(__x86_64__) || defined(__SSE__)
    static constexpr std::uint64_t flushBits = 0x8040; // FTZ | DAZ
    static std::uint64_t readModes() noexcept BRACKWIND_NONBLOCKING
    {
        return _mm_getcsr();
    }
    static void writeModes(std::uint64_t modes) noexcept BRACKWIND_NONBLOCKING
    {
        _mm_setcsr(static_cast<unsigned int>(modes));
    }
#elif defined(__aarch64__)
    static constexpr std::uint64_t flushBits = std::uint64_t{ 1 } << 24; // FZ
    static std::uint64_t readModes() noexcept BRACKWIND_NONBLOCKING
    {
        std::uint64_t modes;
        asm volatile("mrs %0, fpcr" : "=r"(modes));
        return modes;
    }
    static void writeModes(std::uint64_t modes) noexcept BRACKWIND_NONBLOCKING
    {
        asm volatile("msr fpcr, %0" : : "r"(modes));
    }
#endif

#ifdef ZIL_HAS_FLUSH_DENORMALS
    std::uint64_t previous = 0;
#endif
};
} // namespace zil
