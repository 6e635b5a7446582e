#pragma once

// A model of the processor under a host's automation, written from its rules rather than
// its code: each change applies at its sample, so the engine runs in pieces between the
// changes (a change at frame F is a block boundary at F), and each piece reads, for each
// parameter, the value the value tree would hold had its listener heard of every change at
// once. Changes come as a host sends them: in order, or before the one sent just before
// (applied where processing stands), or past the block's end (applied after its last frame).
#include "BlockRules.h"
#include "Brackwind.h"
#include "FlushDenormals.h"
#include "ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace frameModel
{
// The parameters in host order.
inline const std::array<std::string, 4> parameterNames{ "dry_wet", "variation", "comb_time", "feedback" };

// A host's change: at a sample of its block, to a normalised value (the VST3's unit).
struct Point
{
    int offset;
    std::size_t parameter; // in host order
    double normalised;
};

struct Block
{
    int frames;
    std::vector<Point> points; // in the order the host sends them
};

using Script = std::vector<Block>;
using Channels = std::vector<std::vector<float>>;

inline int length(const Script& script)
{
    int frames = 0;
    for (const auto& block : script)
        frames += block.frames;
    return frames;
}

inline std::uint32_t bitsOf(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The plug-in's parameters, from its own layout, in a tree of their own.
class Layout
{
public:
    juce::RangedAudioParameter& parameter(std::size_t index) const { return *tree.getParameter(parameterNames[index]); }

    // The plain value the plug-in keeps for a normalised one: what an LV2 or a CLAP host
    // sends for the VST3 host's normalised value.
    float plain(std::size_t index, double normalised) const
    {
        return parameter(index).convertFrom0to1(static_cast<float>(normalised));
    }
    double normalised(std::size_t index, float plain) const { return parameter(index).convertTo0to1(plain); }

    // What the tree holds before any change: the default, unsnapped.
    float initial(std::size_t index) const { return tree.getRawParameterValue(parameterNames[index])->load(); }

private:
    juce::AudioProcessorGraph holder; // the smallest processor to hold a tree
    juce::AudioProcessorValueTreeState tree{ holder, nullptr, parameterTreeType, createParameterLayout() };
};

// The processor's output for the script, from the input's first frame.
inline Channels render(const Script& script, const Channels& input, double sampleRate, const Layout& layout)
{
    const zil::ScopedFlushDenormals flush; // as the processor's blocks run
    zil::StereoMoorer engine(BlockRules::initialParameters);
    engine.prepare(BlockRules::engineRateFor(sampleRate));
    auto record = BlockRules::initialParameters;

    // Each parameter's normalised value, as the wrappers keep it, and what the tree holds.
    std::array<float, 4> normalised{}, heard{};
    for (std::size_t i = 0; i < 4; ++i)
    {
        normalised[i] = layout.parameter(i).getDefaultValue();
        heard[i] = layout.initial(i);
    }
    const auto apply = [&](const Point& point)
    {
        const auto& parameter = layout.parameter(point.parameter);
        const auto value = static_cast<float>(point.normalised);
        // A value the parameter holds already is no change.
        if (juce::approximatelyEqual(normalised[point.parameter], value))
            return;
        normalised[point.parameter] = parameter.convertTo0to1(parameter.convertFrom0to1(value));
        // The tree takes the value unless it is approximately the one it holds.
        const float read = parameter.convertFrom0to1(normalised[point.parameter]);
        if (!juce::approximatelyEqual(heard[point.parameter], read))
            heard[point.parameter] = read;
    };

    auto output = input;
    std::size_t start = 0;
    for (const auto& block : script)
    {
        int done = 0;
        const auto runTo = [&](int end)
        {
            if (end <= done)
                return;
            record = BlockRules::blockParameters({ heard[0], heard[2], heard[1], heard[3] }, record);
            engine.updateParameters(record);
            const auto at = start + static_cast<std::size_t>(done);
            engine.process(output[0].data() + at, output[1].data() + at, end - done);
            done = end;
        };
        for (const auto& point : block.points)
        {
            runTo(std::min(std::max(point.offset, done), block.frames));
            apply(point);
        }
        runTo(block.frames);
        start += static_cast<std::size_t>(block.frames);
    }
    return output;
}
} // namespace frameModel
