/*
 * Shared helpers for the DSP tests: reproducible noise drawn from a seeded Mersenne Twister, gtest
 * name generators for parameter tables, float bit inspection, and queries that walk a
 * StereoMoorer's left combs and then its right combs. The comb queries all go through forEachComb,
 * and settle drives the engine with silence until none of those combs is still gliding.
 */
#pragma once

#include "Brackwind.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace brackwind::test
{

using Frame = std::array<float, 2>;

// Deterministic white noise in [-amplitude, amplitude), independent of the
// standard library's distributions.
class Noise
{
public:
    explicit Noise(std::uint32_t seed)
        : engine(seed)
    {
    }

    float next(float amplitude = 1.0f)
    {
        // The raw 32-bit draw divided by 2^32 lies in [0, 1), so the result lies in [-amplitude,
        // amplitude); a draw of 2^31 gives unit 0.5 and an output of 0.
        const double unit = static_cast<double>(engine()) / 4294967296.0;
        return static_cast<float>((unit * 2.0 - 1.0) * static_cast<double>(amplitude));
    }

    Frame nextFrame(float amplitude = 1.0f) { return { next(amplitude), next(amplitude) }; }

    // Uniform integer in [low, high].
    int nextInt(int low, int high)
    {
        // The modulus is the count of values in the closed range; for example, low -2 and high 2
        // give a modulus of 5 and results from -2 to 2.
        return low + static_cast<int>(engine() % static_cast<std::uint32_t>(high - low + 1));
    }

private:
    std::mt19937 engine;
};

// Test name generators for tables whose cases carry a name or a rate.
struct CaseName
{
    template <typename Info>
    std::string operator()(const Info& testInfo) const
    {
        return testInfo.param.name;
    }
};

struct RateName
{
    template <typename Info>
    std::string operator()(const Info& testInfo) const
    {
        return std::to_string(testInfo.param.rate);
    }
};

inline std::uint32_t bitsOf(float x)
{
    std::uint32_t bits = 0;
    // Copying the bytes reads the exact bit pattern without breaking aliasing rules.
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

inline std::vector<Frame> makeNoise(std::size_t frames, std::uint32_t seed, float amplitude = 1.0f)
{
    Noise noise(seed);
    std::vector<Frame> out(frames);
    for (auto& frame : out)
        frame = noise.nextFrame(amplitude);
    return out;
}

template <typename Visitor>
void forEachComb(const zil::StereoMoorer& engine, Visitor&& visit)
{
    for (const auto& comb : engine.getCombsLeft())
        visit(comb);
    for (const auto& comb : engine.getCombsRight())
        visit(comb);
}

inline bool anyCombTravelling(const zil::StereoMoorer& engine)
{
    bool travelling = false;
    forEachComb(engine,
                [&](const zil::Filter::Comb& comb) { travelling = travelling || comb.ringBuffer.isTravelling(); });
    return travelling;
}

inline bool allCombsTravelling(const zil::StereoMoorer& engine)
{
    bool travelling = true;
    forEachComb(engine,
                [&](const zil::Filter::Comb& comb) { travelling = travelling && comb.ringBuffer.isTravelling(); });
    return travelling;
}

inline std::array<int, 12> combTargets(const zil::StereoMoorer& engine)
{
    std::array<int, 12> targets{};
    std::size_t i = 0;
    // Slots follow the visiting order, left combs first and then right combs.
    forEachComb(engine, [&](const zil::Filter::Comb& comb) { targets[i++] = comb.ringBuffer.getTargetDelay(); });
    return targets;
}

// Feeds silence until every comb has finished its glide; returns the frames used.
inline int settle(zil::StereoMoorer& engine, int maximumFrames = 2'000'000)
{
    int frames = 0;
    // The cap ends the loop even if a glide never finishes, and a return of maximumFrames means
    // the cap was reached.
    while (anyCombTravelling(engine) && frames < maximumFrames)
    {
        engine.processStereo({ 0.0f, 0.0f });
        ++frames;
    }
    return frames;
}

} // namespace brackwind::test
