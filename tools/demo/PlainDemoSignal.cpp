/*
 * Builds the demo signal sample by sample: noise bursts with exponential envelopes, panned with
 * equal power, then a three-harmonic tone with short linear edges. Noise comes from a seeded
 * 48-bit generator started afresh on each call, so every call gives the same samples. Rounding
 * copies the framework's, so frame counts and burst positions match its own rendering at any rate.
 */
#include "PlainDemoSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace DemoSignal
{
namespace
{
struct Burst
{
    // Start of the burst, in seconds from the demo's first frame.
    double time;  // seconds
    float pan;    // 0 left, 1 right
    double decay; // seconds for the envelope to fall by 1/e
    float gain;
};

constexpr Burst bursts[] = {
    { 0.000, 0.2f, 0.030, 0.8f },  { 0.250, 0.8f, 0.020, 0.6f }, { 0.500, 0.35f, 0.050, 0.8f },
    { 0.750, 0.65f, 0.015, 0.5f }, { 0.875, 0.5f, 0.015, 0.4f }, { 1.000, 0.5f, 0.080, 0.9f },
    { 3.400, 0.5f, 0.060, 0.8f },
};

constexpr double toneStart = 1.75;
constexpr double toneLength = 1.25;
constexpr double toneFrequency = 330.0;
constexpr float halfPi = static_cast<float>(3.141592653589793238L / 2);
constexpr double twoPi = static_cast<double>(2 * 3.141592653589793238L);

// The framework's roundToInt: the magic-number rounding (to nearest, ties to even).
int roundToInt(double value)
{
    // Rounds to nearest with ties to even, so at 44100 Hz length gives 4.0 × 44100 = 176400
    // frames.
    const double shifted = value + 6755399441055744.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int>(static_cast<std::uint32_t>(bits));
}

// The framework's Random: a 48-bit linear congruential generator.
class Random
{
public:
    explicit Random(std::int64_t seedValue)
        : seed(seedValue)
    {
    }

    int nextInt()
    {
        seed =
            static_cast<std::int64_t>(((static_cast<std::uint64_t>(seed) * 0x5deece66dULL) + 11) & 0xffffffffffffULL);
        // Keeps the upper 32 of the seed's 48 bits.
        return static_cast<int>(seed >> 16);
    }

    float nextFloat()
    {
        // Divides by 2^32, giving a value in [0, 1).
        const auto result = static_cast<float>(static_cast<std::uint32_t>(nextInt())) /
                            (static_cast<float>(std::numeric_limits<std::uint32_t>::max()) + 1.0f);
        // Float rounding can reach 1: 4294967295 / 4294967296 rounds to 1.0f, so the result is
        // held just below it.
        return std::min(result, 1.0f - std::numeric_limits<float>::epsilon());
    }

private:
    std::int64_t seed;
};

void addPanned(float* left, float* right, int index, float sample, float pan)
{
    // Equal-power pan: pan 0 sends everything left, and pan 0.5 gives both sides about 0.707.
    const auto angle = pan * halfPi;
    left[index] += sample * std::cos(angle);
    right[index] += sample * std::sin(angle);
}
} // namespace

int length(double sampleRate)
{
    return roundToInt(seconds * sampleRate);
}

void generate(double sampleRate, float* left, float* right)
{
    const int frames = length(sampleRate);
    // Zeroed first because bursts and tone add into the buffers and may overlap.
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);

    Random random(0x6272616b);
    for (const auto& burst : bursts)
    {
        const int start = roundToInt(burst.time * sampleRate);
        // Each burst lasts eight decay times, where its envelope is down to about e^-8 ≈ 0.0003;
        // it is cut at the demo's end, and a burst starting past the end adds nothing.
        const int end = std::min(frames, start + roundToInt(8.0 * burst.decay * sampleRate));
        for (int i = start; i < end; ++i)
        {
            const double t = (i - start) / sampleRate;
            const auto envelope = static_cast<float>(std::exp(-t / burst.decay));
            // Draws come in burst order, one per sample, so the noise each burst gets depends on
            // the sample rate.
            addPanned(left, right, i, burst.gain * envelope * (2.0f * random.nextFloat() - 1.0f), burst.pan);
        }
    }

    const int toneBegin = roundToInt(toneStart * sampleRate);
    const int toneSamples = roundToInt(toneLength * sampleRate);
    const double ramp = 0.01;
    for (int n = 0; n < toneSamples && toneBegin + n < frames; ++n)
    {
        const double t = n / sampleRate;
        // 10 ms linear fades at both ends: at t = 5 ms, edges is 0.5.
        const double edges = std::min({ 1.0, t / ramp, (toneLength - t) / ramp });
        const double envelope = edges * std::exp(-t / 0.5);
        const double phase = twoPi * toneFrequency * t;
        // Harmonics at 330, 660 and 990 Hz with amplitudes 1, 0.5 and 0.25.
        const double wave = std::sin(phase) + 0.5 * std::sin(2.0 * phase) + 0.25 * std::sin(3.0 * phase);
        addPanned(left, right, toneBegin + n, static_cast<float>(0.35 * envelope * wave), 0.5f);
    }
}
} // namespace DemoSignal
