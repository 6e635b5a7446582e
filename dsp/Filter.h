#pragma once

// The engine's filters, one delay line each (Comb, Allpass), and the equal-power
// weights that they and the engine mix with.

#include "FlushedArithmetic.h"
#include "Nonblocking.h"
#include "RingBuffer.h"

#include <algorithm>

namespace zil
{

// The two weights of an equal-power crossfade: result = first * a + second * b.
// They depend only on the amount, so callers whose amount changes once per block
// compute them once and apply them per sample, with the very same bits.
struct EqualPowerWeights
{
    float first = 1.0f;
    float second = 0.0f;
};

EqualPowerWeights equalPowerWeights(float amount) noexcept BRACKWIND_NONBLOCKING;

// Ops: flushed::Flushing, or flushed::Plain where the operands allow it.
template <typename Ops = flushed::Flushing>
inline float applyWeights(float a, float b, EqualPowerWeights weights) noexcept BRACKWIND_NONBLOCKING
{
    return Ops::add(Ops::multiply(weights.first, a), Ops::multiply(weights.second, b));
}

// Crossfade from a (amount 0) to b (amount 1) at constant power.
float equalPowerMix(float a, float b, float amount) noexcept BRACKWIND_NONBLOCKING;

namespace Filter
{

// A single-channel filter around one delay line. The base class passes its input
// through. Filters are held by value and never deleted through a base pointer,
// hence the protected, non-virtual destructor.
class Filter
{
public:
    Filter(float lengthSeconds, float delaySeconds);
    Filter(const Filter&) = default;
    Filter(Filter&&) = default;
    Filter& operator=(const Filter&) = default;
    Filter& operator=(Filter&&) = default;

    virtual float process(float x) BRACKWIND_NONBLOCKING;

    // Rebuilds the delay line for hostRate as construction does at the default
    // rate and resets delayTime; gain is kept.
    void prepare(int hostRate, float lengthSeconds, float delaySeconds);

    RingBuffer ringBuffer;
    // Comb: feedback amount in [0, 1]. All-pass: loop coefficient.
    float gain = 0.0f;
    // Nominal time of the filter in seconds.
    float delayTime = 0.0f;

protected:
    ~Filter() = default;
};

// Feedback comb that writes back what it outputs: input weight sqrt(1 - gain),
// feedback weight sqrt(gain), recirculated sample clipped to [-1, 1].
class Comb final : public Filter
{
public:
    using Filter::Filter;

    float process(float x) BRACKWIND_NONBLOCKING override
    {
        const EqualPowerWeights weights = equalPowerWeights(gain);
        return processWeighted(flushed::multiply(weights.first, flushed::input(x)), weights.second);
    }

    // The same step for a caller that has formed the input's share,
    // sqrt(1 - gain) * x, and the feedback weight sqrt(gain) beforehand: the
    // engine's combs share both, so they are formed once per frame and per update.
    float processWeighted(float weightedInput, float feedbackWeight) noexcept BRACKWIND_NONBLOCKING
    {
        return ringBuffer.readThenWrite(
            [=](float delayed)
            {
                const float clipped = std::max(std::min(delayed, 1.0f), -1.0f);
                return flushed::add(weightedInput, flushed::multiply(feedbackWeight, clipped));
            });
    }
};

// All-pass stage whose loop stores its own output:
// out = delayed - gain * (gain * delayed + x).
class Allpass final : public Filter
{
public:
    using Filter::Filter;

    float process(float x) BRACKWIND_NONBLOCKING override
    {
        const float g = gain;
        return ringBuffer.readThenWrite(
            [=](float delayed)
            {
                float t = flushed::multiply(delayed, g);
                t = flushed::add(t, flushed::input(x));
                t = flushed::multiply(t, g);
                return flushed::subtract(delayed, t);
            });
    }
};

} // namespace Filter
} // namespace zil
