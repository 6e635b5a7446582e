#pragma once

// What the CLAP tests share: the built module, loaded once per process, and stereo
// signals processed through an instance in blocks.
#include "ClapTestHost.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace clapTest
{
using Channels = std::vector<std::vector<float>>;

#ifdef BRACKWIND_CLAP_MODULE
// The built Brackwind.clap (BRACKWIND_CLAP_MODULE), loaded on first use.
inline clapHost::Module& brackwind()
{
    return clapHost::Module::shared(BRACKWIND_CLAP_MODULE);
}
#endif

inline Channels noise(int channels, int frames, std::uint32_t seed, float amplitude = 0.5f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
    Channels signal(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)));
    for (auto& channel : signal)
        for (auto& sample : channel)
            sample = distribution(rng);
    return signal;
}

// The frames [start, start + count) of a signal.
inline Channels slice(const Channels& signal, std::size_t start, std::size_t count)
{
    Channels piece;
    for (const auto& channel : signal)
        piece.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(start),
                           channel.begin() + static_cast<std::ptrdiff_t>(start + count));
    return piece;
}

inline void append(Channels& to, const Channels& piece)
{
    to.resize(piece.size());
    for (std::size_t c = 0; c < piece.size(); ++c)
        to[c].insert(to[c].end(), piece[c].begin(), piece[c].end());
}

// The whole signal through the instance in blocks of the given sizes, used in turn;
// events[b] go with block b (as given), in place.
inline Channels render(clapHost::Instance& instance, const Channels& input, const std::vector<std::size_t>& sizes,
                       const std::vector<std::vector<clapHost::ParamEvent>>& events = {})
{
    Channels output;
    std::size_t done = 0;
    for (std::size_t block = 0; done < input[0].size(); ++block)
    {
        const auto count = std::min(sizes[block % sizes.size()], input[0].size() - done);
        auto piece = slice(input, done, count);
        const auto status =
            instance.process(piece, block < events.size() ? events[block] : std::vector<clapHost::ParamEvent>{});
        EXPECT_EQ(status, CLAP_PROCESS_CONTINUE) << "block " << block;
        append(output, piece);
        done += count;
    }
    return output;
}
} // namespace clapTest
