// The web page's engine (web/engine/WebEngine) is the processor without JUCE: built
// natively, it must give the processor's output bit for bit, block for block.
#include "WebEngine.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace
{
// One stretch of input: optional new parameter values, a length in frames, a gain on the input
// noise, and an optional sample rate at which both engines are prepared again before the stretch
// runs.
struct Phase
{
    std::optional<std::array<float, 4>> values; // dry_wet, comb_time, variation, feedback; none keeps them
    int frames;
    float gain; // of the noise fed in
    std::optional<double> reprepareAt;
};

// Phases run in order on the same two instances, so state carries over from one phase to the next.
struct Case
{
    const char* name;
    double rate;
    int block;
    std::vector<Phase> phases;
};
} // namespace

TEST(WebEngine, GivesTheProcessorsOutputBitForBit)
{
    const Case cases[] = {
        { "defaults", 48000.0, 512, { { std::nullopt, 60000, 1.0f, std::nullopt } } },
        { "room then freeze then unfreeze",
          44100.0,
          441,
          { { std::array{ 0.35f, 0.05f, 0.35f, 0.45f }, 8820, 1.0f, std::nullopt },
            { std::array{ 0.35f, 0.05f, 0.35f, 1.0f }, 4410, 1.0f, std::nullopt },
            { std::array{ 0.35f, 0.05f, 0.35f, 0.6f }, 4410, 0.0f, std::nullopt } } },
        { "glide and a prepare at another rate",
          96000.0,
          128,
          { { std::array{ 0.5f, 0.25f, 0.5f, 0.35f }, 9600, 1.0f, std::nullopt },
            { std::array{ 0.5f, 0.12f, 0.9f, 0.35f }, 9600, 1.0f, std::nullopt },
            { std::nullopt, 9600, 1.0f, 48000.0 } } },
        { "subnormal input, flushed alike",
          48000.0,
          1,
          { { std::array{ 0.5f, 0.05f, 0.4f, 0.9f }, 4800, 1.0e-38f, std::nullopt } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh processor and engine for each case, started at the same rate.
        BrackwindAudioProcessor processor;
        processor.prepareToPlay(c.rate, c.block);
        WebEngine web(c.rate);
        // Grows by 2 each phase, so every channel of every phase gets its own noise.
        unsigned seed = 1;
        for (const auto& phase : c.phases)
        {
            if (phase.reprepareAt)
            {
                processor.prepareToPlay(*phase.reprepareAt, c.block);
                // Both are reset at the same point and rate, and the processor keeps the case's
                // block size.
                web.reset(*phase.reprepareAt);
            }
            if (phase.values)
            {
                const auto& v = *phase.values;
                // Phases without values still send the current stored values to the engine below.
                fixture::setParameters(processor, { v[0], v[1], v[2], v[3] });
            }
            // The values exactly as the processor's tree holds them.
            web.setParameters({ fixture::rawValue(processor, ParameterIds::dryWet),
                                fixture::rawValue(processor, ParameterIds::combTime),
                                fixture::rawValue(processor, ParameterIds::variation),
                                fixture::rawValue(processor, ParameterIds::feedback) });

            std::vector<std::vector<float>> channels{ fixture::noise(static_cast<size_t>(phase.frames), seed),
                                                      fixture::noise(static_cast<size_t>(phase.frames), seed + 1) };
            seed += 2;
            for (auto& channel : channels)
                for (auto& sample : channel)
                    sample *= phase.gain;
            // Copies of the input for the engine, since channels ends up holding the processor's
            // output that the loop below compares against.
            auto left = channels[0];
            auto right = channels[1];
            fixture::process(processor, channels, { c.block });
            // The engine gets the same block split. For example, 60000 frames at 512 are 117 full
            // blocks and a final one of 96 frames.
            for (int start = 0; start < phase.frames; start += c.block)
            {
                const int n = std::min(c.block, phase.frames - start);
                web.process(left.data() + start, right.data() + start, n);
            }
            for (int i = 0; i < phase.frames; ++i)
            {
                const auto at = static_cast<size_t>(i);
                // Bit patterns are compared, not values, so a difference in the sign of zero or in
                // NaN also fails. ASSERT stops at the first frame that differs.
                ASSERT_EQ(fixture::bitsOf(left[at]), fixture::bitsOf(channels[0][at])) << "left, frame " << i;
                ASSERT_EQ(fixture::bitsOf(right[at]), fixture::bitsOf(channels[1][at])) << "right, frame " << i;
            }
            // The freeze state each side derives from the parameters must agree as well.
            EXPECT_EQ(web.getEngineParameters().freeze, processor.getEngineParameters().freeze);
        }
    }
}
