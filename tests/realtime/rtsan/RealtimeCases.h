#pragma once

// What every RealtimeSanitizer host plays through the plug-in: the same cases in each
// format, each at its own sample rate (so the plug-in is reactivated at another rate
// between runs), with blocks of every length and host automation of several points per
// block. Everything here is computed before the audio thread starts.

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace realtimeCases
{
inline constexpr int maxBlock = 4096;

// The plug-in's parameters by name, in the host's order.
inline const std::array<std::string, 4> parameterNames{ "dry_wet", "variation", "comb_time", "feedback" };

enum class Sizes
{
    fixed512,
    oneFrame,
    longest,
    varying
};

enum class Moves
{
    none,
    automation,       // every parameter, three points a block
    freezeWithGlides, // feedback held at its top (frozen), comb_time and variation moving
    bypassToggled     // automation, and the host's bypass switched every few blocks
};

struct Case
{
    const char* name;
    double sampleRate;
    Sizes sizes;
    Moves moves;
    int blocks;
};

inline const Case cases[] = {
    { "default settings", 48000.0, Sizes::fixed512, Moves::none, 200 },
    { "automation of every parameter", 44100.0, Sizes::fixed512, Moves::automation, 300 },
    { "1-frame blocks", 48000.0, Sizes::oneFrame, Moves::automation, 4000 },
    { "4096-frame blocks", 96000.0, Sizes::longest, Moves::automation, 40 },
    { "varying blocks", 88200.0, Sizes::varying, Moves::automation, 400 },
    { "freeze with glides", 44100.0, Sizes::varying, Moves::freezeWithGlides, 300 },
    { "bypass toggled", 48000.0, Sizes::fixed512, Moves::bypassToggled, 300 },
};

struct Point
{
    int offset;        // sample within the block
    double normalised; // 0 to 1
};

// One block's plan: its length, each parameter's points (none, or three in time order),
// and the bypass switch's value, if the case moves it.
struct Block
{
    int frames = 0;
    std::array<std::vector<Point>, 4> points;
    int bypass = -1; // -1: untouched, else 0 or 1
};

class Random
{
public:
    explicit Random(std::uint32_t seed)
        : state(seed)
    {
    }
    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    double unit() { return static_cast<double>(next() & 0xffffu) / 65535.0; }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }

private:
    std::uint32_t state;
};

inline std::vector<Block> plan(const Case& c)
{
    Random random(0x5eedu + static_cast<std::uint32_t>(c.blocks));
    std::vector<Block> blocks(static_cast<std::size_t>(c.blocks));
    for (int b = 0; b < c.blocks; ++b)
    {
        auto& block = blocks[static_cast<std::size_t>(b)];
        switch (c.sizes)
        {
            case Sizes::fixed512:
                block.frames = 512;
                break;
            case Sizes::oneFrame:
                block.frames = 1;
                break;
            case Sizes::longest:
                block.frames = maxBlock;
                break;
            case Sizes::varying:
                block.frames = 1 + random.below(maxBlock);
                break;
        }
        // Each parameter's points at offsets of their own: a block of many pieces where
        // the plug-in applies each point at its sample.
        const auto threePoints = [&](std::size_t parameter, auto value)
        {
            for (int p = 0; p < 3; ++p)
                block.points[parameter].push_back(
                    { block.frames * (4 * p + static_cast<int>(parameter)) / 12, value(p) });
        };
        switch (c.moves)
        {
            case Moves::none:
                break;
            case Moves::automation:
            case Moves::bypassToggled:
                for (std::size_t parameter = 0; parameter < 4; ++parameter)
                    threePoints(parameter, [&](int) { return random.unit(); });
                break;
            case Moves::freezeWithGlides:
                threePoints(3, [](int) { return 1.0; });
                threePoints(2, [&](int p) { return 0.5 + 0.5 * ((b * 3 + p) % 17) / 17.0; });
                threePoints(1, [&](int) { return random.unit(); });
                break;
        }
        if (c.moves == Moves::bypassToggled)
            block.bypass = (b / 7) % 2;
    }
    return blocks;
}

// The audio thread's pause after a block, outside the real-time section: a quarter of the
// block's duration, so that each case lasts long enough for the other threads to do
// their work beside it many times over.
inline void pace(const Case& c, int frames)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(frames / c.sampleRate / 4.0));
}

// Stereo noise, one channel after the other, for the longest block.
inline std::vector<float> noise()
{
    Random random(7u);
    std::vector<float> samples(2 * maxBlock);
    for (auto& s : samples)
        s = static_cast<float>(random.unit() * 1.6 - 0.8);
    return samples;
}
} // namespace realtimeCases
