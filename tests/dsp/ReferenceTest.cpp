#include "Brackwind.h"
#include "ReferenceEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{

using brackwind::test::bitsOf;
using brackwind::test::Frame;
using Parameters = zil::StereoMoorer::Parameters;

struct ScriptCase
{
    int rate;
    int frames;
    std::uint32_t seed;
};

class MatchesReference : public testing::TestWithParam<ScriptCase>
{
};

// A random session: blocks of random length, parameter moves of one or several
// fields, freezes held and released (also within the 100-sample capture), long
// glides in both directions and the odd non-finite sample. The engine, with its
// cached weights and statically bound filters, must give the same bits as the
// plain model on every frame.
TEST_P(MatchesReference, BitForBitThroughARandomSession)
{
    const auto& c = GetParam();
    brackwind::test::Noise noise(c.seed);

    Parameters p{ false, 0.5f, 0.01f, 0.1f, 0.1f };
    zil::StereoMoorer engine(p);
    if (c.rate != zil::RingBuffer::defaultSampleRate)
        engine.prepare(c.rate);
    brackwind::reference::Engine reference(p, c.rate);

    const auto unit = [&] { return static_cast<float>(noise.nextInt(0, 1'000'000)) / 1'000'000.0f; };
    int frame = 0;
    int frozenFrames = 0;
    int retargetsWhileFrozen = 0;
    while (frame < c.frames)
    {
        switch (noise.nextInt(0, 7))
        {
            case 0:
                p.dryWet = unit();
                break;
            case 1:
                p.combTime = 0.01f + unit() * 3.89f;
                break;
            case 2:
                p.variation = unit();
                break;
            case 3:
                p.feedback = unit();
                break;
            case 4:
                p.feedback = 1.0f;
                break;
            case 5:
                p = { false, unit(), 0.01f + unit() * 3.89f, unit(), unit() };
                break;
            default:
                break; // an unchanged record
        }
        p.freeze = p.feedback >= 1.0f;
        const bool frozenBefore = engine.getCombsLeft()[0].ringBuffer.getState() == zil::RingBuffer::State::Frozen;
        const int targetBefore = engine.getCombsLeft()[0].ringBuffer.getTargetDelay();
        engine.updateParameters(p);
        if (frozenBefore && p.freeze && engine.getCombsLeft()[0].ringBuffer.getTargetDelay() != targetBefore)
            ++retargetsWhileFrozen;
        reference.update(p);
        ASSERT_EQ(engine.getCrossMix(), reference.getCrossMix());

        const int block = noise.nextInt(0, 3) == 0 ? noise.nextInt(1, 120) : noise.nextInt(1, 2048);
        for (int n = 0; n < block; ++n, ++frame)
        {
            Frame in = noise.nextFrame(noise.nextInt(0, 20) == 0 ? 2.5f : 0.8f);
            if (noise.nextInt(0, 5000) == 0)
                in[static_cast<std::size_t>(noise.nextInt(0, 1))] = std::numeric_limits<float>::quiet_NaN();
            const auto expected = reference.process(in);
            const auto out = engine.processStereo(in);
            ASSERT_EQ(bitsOf(out[0]), bitsOf(expected[0])) << "rate " << c.rate << ", frame " << frame;
            ASSERT_EQ(bitsOf(out[1]), bitsOf(expected[1])) << "rate " << c.rate << ", frame " << frame;
            if (engine.getCombsLeft()[0].ringBuffer.getState() == zil::RingBuffer::State::Frozen)
                ++frozenFrames;
        }
    }
    // The session did reach the frozen loops and retuned them while frozen.
    EXPECT_GT(frozenFrames, c.frames / 20);
    EXPECT_GT(retargetsWhileFrozen, 0);
}

INSTANTIATE_TEST_SUITE_P(Rates, MatchesReference,
                         testing::Values(ScriptCase{ 1000, 120'000, 1 }, ScriptCase{ 8000, 200'000, 2 },
                                         ScriptCase{ 44100, 400'000, 3 }, ScriptCase{ 48000, 300'000, 4 },
                                         ScriptCase{ 192000, 300'000, 5 }),
                         brackwind::test::RateName{});

} // namespace
