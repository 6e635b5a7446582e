#pragma once

// The signal path's arithmetic, one operation per call, with the result that the
// processor's flush modes give: the plug-in runs every block with flush-to-zero and
// denormals-are-zero set (ScopedFlushDenormals, juce::ScopedNoDenormals), so no
// subnormal number ever arises in the engine, and a decay ends in exact zeros.
//
// Natively each call is the plain operation: the hardware flushes. WebAssembly has no
// flush mode, so there (BRACKWIND_SOFT_FLUSH) each result is flushed in software, the
// way x86 does it: a result whose magnitude, rounded to 24 bits with an unbounded
// exponent, lies below 2^-126 becomes a zero of its sign. A sum or difference that
// small is exact, so comparing it with 2^-126 suffices; a product or quotient can
// round up to 2^-126 from below, which the hardware still flushes, so its tininess is
// judged on the same operation scaled by 2^24, where it rounds as a normal number.
// Operands are the engine's own results (never subnormal) or what input() returned.
// The readers' positions and speeds (about 0.5 to 2 per sample, or a frozen loop's
// ratio of two delays of thousands of samples) and the arithmetic on the parameters
// (weights that are zero or at least 2^-13, delays) stay far from that range: they
// are computed plainly.
//
// The functions take a float or a GNU vector of floats (CombLanes' lanes).

#include "Nonblocking.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#ifndef BRACKWIND_SOFT_FLUSH
#if defined(__wasm__)
#define BRACKWIND_SOFT_FLUSH 1
#else
#define BRACKWIND_SOFT_FLUSH 0
#endif
#endif

namespace zil::flushed
{

// Whether this build flushes in software (and so needs no hardware mode).
constexpr bool inSoftware = BRACKWIND_SOFT_FLUSH != 0;

#if BRACKWIND_SOFT_FLUSH
namespace detail
{
constexpr float smallestNormal = 0x1p-126f;
constexpr float scale = 0x1p24f;
constexpr float smallestScaled = 0x1p-102f; // smallestNormal * scale

// x, or a zero of x's sign where tiny holds (lane by lane for vectors).
inline float zeroWhere(bool tiny, float x) noexcept
{
    return tiny ? __builtin_copysignf(0.0f, x) : x;
}

template <typename V, typename Mask>
V zeroWhere(Mask tiny, V x) noexcept
{
    const Mask signOnly = Mask{} + static_cast<std::int32_t>(0x80000000u);
    const Mask all = Mask{} - 1;
    return reinterpret_cast<V>(reinterpret_cast<Mask>(x) & (tiny ? signOnly : all));
}

inline float magnitude(float x) noexcept
{
    return __builtin_fabsf(x);
}

template <typename V>
V magnitude(V x) noexcept
{
    using Mask = decltype(x < x);
    return reinterpret_cast<V>(reinterpret_cast<Mask>(x) & (Mask{} + 0x7fffffff));
}

// The bits of |x|: for finite x and infinities, ordered as the magnitudes are.
inline std::uint32_t magnitudeBits(float x) noexcept
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof bits);
    return bits & 0x7fffffffu;
}
constexpr std::uint32_t bitsOfSmallestNormal = 0x00800000u;

// A result that is exact whenever it is that small (a sum, a difference, an input).
template <typename V>
V exactFlushed(V x) noexcept
{
    return zeroWhere(magnitude(x) < smallestNormal, x);
}
} // namespace detail
#endif

// x as an operand: a subnormal input reads as a zero of its sign (denormals-are-zero).
template <typename V>
inline V input(V x) noexcept BRACKWIND_NONBLOCKING
{
#if BRACKWIND_SOFT_FLUSH
    return detail::exactFlushed(x);
#else
    return x;
#endif
}

// The four operations with the processor's flushing: plain natively, where the
// hardware flushes; flushed in software where it cannot.
struct Flushing
{
    template <typename V>
    static V add(V a, V b) noexcept BRACKWIND_NONBLOCKING
    {
#if BRACKWIND_SOFT_FLUSH
        return detail::exactFlushed(a + b);
#else
        return a + b;
#endif
    }

    template <typename V>
    static V subtract(V a, V b) noexcept BRACKWIND_NONBLOCKING
    {
#if BRACKWIND_SOFT_FLUSH
        return detail::exactFlushed(a - b);
#else
        return a - b;
#endif
    }

    template <typename V>
    static V multiply(V a, V b) noexcept BRACKWIND_NONBLOCKING
    {
#if BRACKWIND_SOFT_FLUSH
        // a * 2^24 is exact: a product that could be tiny has no operand near
        // overflow. Where the signal path has a fixed weight first, the scaling of it
        // leaves the loop. A tiny product is formed from a zero of a's sign, never
        // computed: many processors take a slow path for a subnormal result.
        return detail::zeroWhere(detail::magnitude((a * detail::scale) * b) < detail::smallestScaled, a) * b;
#else
        return a * b;
#endif
    }

    template <typename V>
    static V divide(V a, V b) noexcept BRACKWIND_NONBLOCKING
    {
#if BRACKWIND_SOFT_FLUSH
        return detail::zeroWhere(detail::magnitude((a * detail::scale) / b) < detail::smallestScaled, a) / b;
#else
        return a / b;
#endif
    }
};

// The plain operations, for a stage whose operands cannot produce a subnormal result
// (see signalFloor): no check needed even in software.
struct Plain
{
    template <typename V>
    static V add(V a, V b) noexcept BRACKWIND_NONBLOCKING
    {
        return a + b;
    }
    template <typename V>
    static V subtract(V a, V b) noexcept BRACKWIND_NONBLOCKING
    {
        return a - b;
    }
    template <typename V>
    static V multiply(V a, V b) noexcept BRACKWIND_NONBLOCKING
    {
        return a * b;
    }
    template <typename V>
    static V divide(V a, V b) noexcept BRACKWIND_NONBLOCKING
    {
        return a / b;
    }
};

template <typename V>
inline V add(V a, V b) noexcept BRACKWIND_NONBLOCKING
{
    return Flushing::add(a, b);
}

template <typename V>
inline V subtract(V a, V b) noexcept BRACKWIND_NONBLOCKING
{
    return Flushing::subtract(a, b);
}

template <typename V>
inline V multiply(V a, V b) noexcept BRACKWIND_NONBLOCKING
{
    return Flushing::multiply(a, b);
}

template <typename V>
inline V divide(V a, V b) noexcept BRACKWIND_NONBLOCKING
{
    return Flushing::divide(a, b);
}

// A double rounded to float.
inline float narrow(double x) noexcept BRACKWIND_NONBLOCKING
{
#if BRACKWIND_SOFT_FLUSH
    const auto scaled = static_cast<float>(x * static_cast<double>(detail::scale));
    return static_cast<float>(detail::magnitude(scaled) < detail::smallestScaled ? __builtin_copysign(0.0, x) : x);
#else
    return static_cast<float>(x);
#endif
}

// Where flushing costs (in software), a stage of products and sums can often run
// plain. A product of a signal with a weight that is zero or at least 2^-102 in
// magnitude is a whole multiple of 2^-125, and so is the sum of two such products; the
// sum of such a product with any result that is zero or normal is zero or normal too
// (if the other operand is at least 2^-103, both are multiples of 2^-126; if not, the
// sum exceeds 2^-103). So a stage whose products all keep that bound gives no result
// near the subnormal range, and needs no check.
//
// signalFloor(weight) is the magnitude below which a nonzero sample may give a product
// under that bound, as bits (see magnitudeBits): 2^(25 - e) for a weight of at least
// 2^(e - 127), times 2^octavesLost for a signal divided by up to that power of two
// first (and at least 2^(octavesLost - 126), so that the quotient stays normal); zero
// for a zero or non-finite weight; every finite sample for a subnormal
// weight, or one so small that a floor above 1 would be needed (a clipped sample is at
// most 1). mayUnderflow(signal, n, floor) says whether a sample is nonzero and below
// it. Natively both are constant (0, false), and the stage runs with the hardware's
// flushing as it always does.
inline std::uint32_t signalFloor(float weight, int octavesLost = 0) noexcept BRACKWIND_NONBLOCKING
{
#if BRACKWIND_SOFT_FLUSH
    constexpr std::uint32_t everyFiniteSample = 0x7f800000u; // the bits of infinity
    const std::uint32_t m = detail::magnitudeBits(weight);
    if (m == 0)
        return 0;
    if (m < detail::bitsOfSmallestNormal)
        return everyFiniteSample;
    // A weight of at least 2^25 needs only the divided sample to stay normal.
    const int floorExponent = std::max(152 - static_cast<int>(m >> 23), 1) + octavesLost;
    if (floorExponent <= 1)
        return 0;
    return floorExponent > 127 ? everyFiniteSample : static_cast<std::uint32_t>(floorExponent) << 23;
#else
    static_cast<void>(weight);
    static_cast<void>(octavesLost);
    return 0;
#endif
}

// The floor for a signal that meets two weights: the higher of their floors.
inline std::uint32_t signalFloor(float weight, float otherWeight) noexcept BRACKWIND_NONBLOCKING
{
    const std::uint32_t a = signalFloor(weight);
    const std::uint32_t b = signalFloor(otherWeight);
    return a > b ? a : b;
}

inline bool mayUnderflow(const float* signal, std::size_t n, std::uint32_t floor) noexcept BRACKWIND_NONBLOCKING
{
#if BRACKWIND_SOFT_FLUSH
    if (floor == 0)
        return false;
    // 0 < |x| < floor as one unsigned comparison of the bits, which vectorises.
    std::uint32_t found = 0;
    for (std::size_t j = 0; j < n; ++j)
        found |= static_cast<std::uint32_t>(detail::magnitudeBits(signal[j]) - 1u < floor - 1u);
    return found != 0;
#else
    static_cast<void>(signal);
    static_cast<void>(n);
    static_cast<void>(floor);
    return false;
#endif
}

// 1 where a result of the plain operations may differ from the flushed one: it is
// subnormal, or exactly 2^-126, which a product or quotient can reach by rounding up
// from below (the hardware flushes that). Zeros, larger magnitudes, infinities and
// NaNs give 0. A recursion runs plain and ORs this over its results, off its chain of
// dependent operations, and runs again flushed in the rare case that it comes out 1;
// natively it is constant 0.
inline std::uint32_t mayDiffer(float result) noexcept BRACKWIND_NONBLOCKING
{
#if BRACKWIND_SOFT_FLUSH
    return static_cast<std::uint32_t>(detail::magnitudeBits(result) - 1u < detail::bitsOfSmallestNormal);
#else
    static_cast<void>(result);
    return 0;
#endif
}

} // namespace zil::flushed
