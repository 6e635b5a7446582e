#pragma once

#include "Brackwind.h"

#include <cmath>

// What the processor does around the engine, without JUCE, so that the web build of
// the engine follows exactly the same rules: the rate a prepare hands to the engine,
// and the record each block hands to it.
namespace BlockRules
{
// The host's rate as a whole number of hertz, truncated toward zero (44100.9 Hz
// prepares for 44100 Hz). A NaN, an infinity or a rate below 1 Hz gets the engine's
// lowest rate, 1 Hz, and a rate above the highest that audio hardware offers is
// held there: the combs' memory grows with the rate (about 147 MB at 768 kHz), and
// a broken host's absurd rate must not allocate gigabytes.
inline int engineRateFor(double hostRate)
{
    constexpr int highestRate = 768000;
    if (!(hostRate >= 1.0)) // also a NaN
        return 1;
    if (hostRate >= static_cast<double>(highestRate))
        return highestRate;
    return static_cast<int>(hostRate);
}

// The parameters' plain values as the host left them, read once per block.
struct RawValues
{
    float dryWet, combTime, variation, feedback;
};

// The record for one block: a non-finite value (from a misbehaving host) keeps the
// one the engine had, since it would poison the combs' memory; full feedback freezes.
inline zil::StereoMoorer::Parameters blockParameters(const RawValues& raw,
                                                     const zil::StereoMoorer::Parameters& previous)
{
    const auto finiteOr = [](float value, float fallback) { return std::isfinite(value) ? value : fallback; };
    const float dryWet = finiteOr(raw.dryWet, previous.dryWet);
    const float combTime = finiteOr(raw.combTime, previous.combTime);
    const float variation = finiteOr(raw.variation, previous.variation);
    const float feedback = finiteOr(raw.feedback, previous.feedback);
    return { feedback >= 1.0f, dryWet, combTime, variation, feedback };
}

// The record the processor's engine is constructed with, before the first block.
inline constexpr zil::StereoMoorer::Parameters initialParameters{ false, 0.5f, 0.01f, 0.1f, 0.1f };
} // namespace BlockRules
