// The block entry point against the frame path: the same output bits and the same
// state, whatever the session, rate and block size.

#include "Brackwind.h"
#include "FlushDenormals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace
{

using brackwind::test::bitsOf;
using brackwind::test::Frame;
using Parameters = zil::StereoMoorer::Parameters;
using State = zil::RingBuffer::State;

void expectSameRing(const zil::RingBuffer& a, const zil::RingBuffer& b, bool withSlots, const std::string& where)
{
    ASSERT_EQ(a.getSampleRate(), b.getSampleRate()) << where;
    ASSERT_EQ(a.getState(), b.getState()) << where;
    ASSERT_EQ(a.getLength(), b.getLength()) << where;
    ASSERT_EQ(a.getWrapSize(), b.getWrapSize()) << where;
    ASSERT_EQ(a.getWriteIndex(), b.getWriteIndex()) << where;
    ASSERT_EQ(bitsOf(a.getReadPosition()), bitsOf(b.getReadPosition())) << where;
    ASSERT_EQ(a.getReadIndex(), b.getReadIndex()) << where;
    ASSERT_EQ(a.getNextIndex(), b.getNextIndex()) << where;
    ASSERT_EQ(bitsOf(a.getFraction()), bitsOf(b.getFraction())) << where;
    ASSERT_EQ(bitsOf(a.getReadSpeed()), bitsOf(b.getReadSpeed())) << where;
    ASSERT_EQ(a.getTargetDelay(), b.getTargetDelay()) << where;
    ASSERT_EQ(bitsOf(a.getFreezeDelay()), bitsOf(b.getFreezeDelay())) << where;
    ASSERT_EQ(bitsOf(a.getOutput()), bitsOf(b.getOutput())) << where;
    ASSERT_EQ(a.isTravelling(), b.isTravelling()) << where;
    ASSERT_EQ(a.isSnapArmed(), b.isSnapArmed()) << where;
    ASSERT_EQ(a.getCrossfadeCount(), b.getCrossfadeCount()) << where;
    ASSERT_EQ(bitsOf(a.measuredDelay()), bitsOf(b.measuredDelay())) << where;
    if (!withSlots)
        return;
    for (int i = 0; i < zil::RingBuffer::crossfadeLength; ++i)
        ASSERT_EQ(bitsOf(a.getCrossfadeSlot(i)), bitsOf(b.getCrossfadeSlot(i))) << where << ", captured " << i;
    for (int i = 0; i <= a.getWrapSize(); ++i)
        ASSERT_EQ(bitsOf(a.getSlot(i)), bitsOf(b.getSlot(i))) << where << ", slot " << i;
}

// withSlots compares every slot of the combs' long rings too; the all-passes' short
// rings are always compared in full.
void expectSameEngine(const zil::StereoMoorer& a, const zil::StereoMoorer& b, bool withSlots, const std::string& where)
{
    for (std::size_t k = 0; k < 6; ++k)
    {
        for (const auto& [x, y] : { std::pair{ &a.getCombsLeft()[k], &b.getCombsLeft()[k] },
                                    std::pair{ &a.getCombsRight()[k], &b.getCombsRight()[k] } })
        {
            ASSERT_EQ(bitsOf(x->gain), bitsOf(y->gain)) << where;
            ASSERT_EQ(bitsOf(x->delayTime), bitsOf(y->delayTime)) << where;
            expectSameRing(x->ringBuffer, y->ringBuffer, withSlots, where + ", comb " + std::to_string(k));
        }
    }
    expectSameRing(a.getAllpassLeft().ringBuffer, b.getAllpassLeft().ringBuffer, true, where + ", all-pass L");
    expectSameRing(a.getAllpassRight().ringBuffer, b.getAllpassRight().ringBuffer, true, where + ", all-pass R");
    for (std::size_t i = 0; i < 2; ++i)
        ASSERT_EQ(bitsOf(a.getAllpassOutputs()[i]), bitsOf(b.getAllpassOutputs()[i])) << where;
    for (std::size_t i = 0; i < 12; ++i)
        ASSERT_EQ(bitsOf(a.getCombOutputs()[i]), bitsOf(b.getCombOutputs()[i])) << where << ", comb output " << i;
    ASSERT_EQ(a.getCrossMix(), b.getCrossMix()) << where;
    ASSERT_EQ(a.awaitsFirstFrame(), b.awaitsFirstFrame()) << where;
    ASSERT_EQ(bitsOf(a.getParameters().dryWet), bitsOf(b.getParameters().dryWet)) << where;
    ASSERT_EQ(bitsOf(a.getPreviousParameters().combTime), bitsOf(b.getPreviousParameters().combTime)) << where;
}

// Two engines driven alike, one frame by frame and one by blocks.
class Pair
{
public:
    explicit Pair(Parameters initial)
        : frame(initial)
        , block(initial)
    {
    }

    void prepare(int rate)
    {
        frame.prepare(rate);
        block.prepare(rate);
    }

    void update(Parameters p)
    {
        frame.updateParameters(p);
        block.updateParameters(p);
    }

    // Runs one block; fails on the first frame whose output differs.
    void run(const std::vector<Frame>& input, bool mono, const std::string& where)
    {
        left.resize(input.size());
        right.resize(input.size());
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            left[i] = input[i][0];
            right[i] = mono ? input[i][0] : input[i][1];
        }
        block.process(left.data(), right.data(), static_cast<int>(input.size()));
        for (std::size_t i = 0; i < input.size(); ++i)
        {
            const auto expected = frame.processStereo({ input[i][0], mono ? input[i][0] : input[i][1] });
            ASSERT_EQ(bitsOf(left[i]), bitsOf(expected[0])) << where << ", frame " << i;
            ASSERT_EQ(bitsOf(right[i]), bitsOf(expected[1])) << where << ", frame " << i;
        }
    }

    zil::StereoMoorer frame;
    zil::StereoMoorer block;

private:
    std::vector<float> left;
    std::vector<float> right;
};

const int blockSizes[] = { 1, 2, 3, 63, 64, 65, 512, 2047, 4096, 8192 };

// Silence with a click of random sign and height every few dozen frames, in each
// channel. With denormals flushed, the all-passes decay between clicks to zeros of
// either sign, which the block path must keep as the frame path does (the output
// does not show them).
std::vector<Frame> makeClicks(std::size_t frames, std::uint32_t seed)
{
    brackwind::test::Noise noise(seed);
    std::vector<Frame> out(frames, Frame{ 0.0f, 0.0f });
    for (std::size_t i = static_cast<std::size_t>(noise.nextInt(0, 100)); i < frames;
         i += static_cast<std::size_t>(noise.nextInt(10, 100)))
        out[i] = noise.nextFrame();
    return out;
}

struct SessionCase
{
    const char* name;
    int rate;
    std::vector<int> otherRates; // re-prepared for on the way, then back
    bool mono;
    std::uint32_t seed;
    int blocks;
    bool flushDenormals = false; // as the plug-in runs the engine
};

class BlockPath : public testing::TestWithParam<SessionCase>
{
};

// A random session: blocks of sizes from the table (and empty ones) of noise or
// clicks, records that start and retarget glides, freeze and release (also within
// the capture), dry/wet and feedback moves, the odd non-finite sample, and
// re-preparation.
TEST_P(BlockPath, MatchesTheFramePathBitForBit)
{
    const auto& c = GetParam();
    const zil::ScopedFlushDenormals flush(c.flushDenormals);
    brackwind::test::Noise noise(c.seed);
    Parameters p{ false, 0.5f, 0.01f, 0.1f, 0.1f };
    Pair engines(p);
    engines.prepare(c.rate);

    const auto unit = [&] { return static_cast<float>(noise.nextInt(0, 1'000'000)) / 1'000'000.0f; };
    int settledBlocks = 0;
    int frozenBlocks = 0;
    int glidingBlocks = 0;
    for (int b = 0; b < c.blocks; ++b)
    {
        const std::string where = std::string(c.name) + ", block " + std::to_string(b);
        // The first fifth runs settled from the placed start; then anything goes.
        switch (b < c.blocks / 5 ? 4 : noise.nextInt(0, 23))
        {
            case 0:
                p.combTime = 0.01f + unit() * 3.89f; // a glide
                break;
            case 1:
                p.variation = unit();
                break;
            case 2:
                p.feedback = 1.0f; // freeze
                break;
            case 3:
                p.feedback = unit(); // release (perhaps mid-capture)
                break;
            case 4:
                p.dryWet = unit();
                break;
            case 5:
                p = { false, unit(), 0.01f + unit() * 3.89f, unit(), p.feedback };
                break;
            case 6:
                if (noise.nextInt(0, 3) == 0 && !c.otherRates.empty())
                {
                    // Re-prepared for another rate, run, then back.
                    const int other = c.otherRates[static_cast<std::size_t>(
                        noise.nextInt(0, static_cast<int>(c.otherRates.size()) - 1))];
                    engines.prepare(other);
                    engines.update(p);
                    engines.run(brackwind::test::makeNoise(3000, c.seed + static_cast<std::uint32_t>(b)), c.mono,
                                where + " at " + std::to_string(other));
                    if (HasFatalFailure())
                        return;
                    engines.prepare(c.rate);
                }
                break;
            default:
                break; // an unchanged record: settled lines stay settled
        }
        p.freeze = p.feedback >= 1.0f;
        engines.update(p);

        const int size = noise.nextInt(0, 15) == 0 ? 0 : blockSizes[noise.nextInt(0, 9)];
        const std::uint32_t seed = c.seed * 1000u + static_cast<std::uint32_t>(b);
        auto input = noise.nextInt(0, 3) == 0 ? makeClicks(static_cast<std::size_t>(size), seed)
                                              : brackwind::test::makeNoise(static_cast<std::size_t>(size), seed,
                                                                           noise.nextInt(0, 9) == 0 ? 2.5f : 0.8f);
        if (size > 0 && noise.nextInt(0, 30) == 0)
            input[static_cast<std::size_t>(noise.nextInt(0, size - 1))][0] = std::numeric_limits<float>::quiet_NaN();
        engines.run(input, c.mono, where);
        if (HasFatalFailure())
            return;
        expectSameEngine(engines.frame, engines.block, false, where);
        if (HasFatalFailure())
            return;

        const auto& ring = engines.frame.getCombsRight()[0].ringBuffer;
        settledBlocks += ring.getState() == State::Running && !ring.isTravelling() && ring.getReadSpeed() == 1.0f;
        frozenBlocks += ring.getState() == State::Frozen;
        glidingBlocks += ring.isTravelling();
    }
    expectSameEngine(engines.frame, engines.block, true, std::string(c.name) + " at the end");
    // The session passed through every kind of state.
    EXPECT_GE(settledBlocks, c.blocks / 5);
    EXPECT_GT(frozenBlocks, 0);
    if (c.rate >= 32000)
    {
        EXPECT_GT(glidingBlocks, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, BlockPath,
                         testing::Values(SessionCase{ "At1", 1, {}, false, 1, 120 },
                                         SessionCase{ "At500", 500, { 501 }, false, 2, 150 },
                                         SessionCase{ "At501", 501, { 500, 1 }, false, 3, 150 },
                                         SessionCase{ "At33500", 33500, { 42833 }, false, 9, 150, true },
                                         SessionCase{ "At40000", 40000, { 44100 }, false, 10, 200, true },
                                         SessionCase{ "MonoAt40000", 40000, { 32000 }, true, 11, 150, true },
                                         SessionCase{ "At44100", 44100, { 96000, 500 }, false, 4, 250 },
                                         SessionCase{ "MonoAt44100", 44100, {}, true, 5, 200 },
                                         SessionCase{ "At96000", 96000, { 44100 }, false, 6, 200 },
                                         SessionCase{ "MonoAt96000", 96000, { 384000 }, true, 7, 150 },
                                         SessionCase{ "At384000", 384000, { 44100 }, false, 8, 150 }),
                         brackwind::test::CaseName{});

class BlockSize : public testing::TestWithParam<int>
{
};

// Every block size of the table through the same script: a settled start, a glide
// that arrives and settles again, a freeze, a retune while frozen and a release.
TEST_P(BlockSize, GivesTheFramePathsOutputAndState)
{
    const int size = GetParam();
    const Parameters script[] = { { false, 0.7f, 0.3f, 0.4f, 0.8f }, { false, 0.7f, 0.1f, 0.4f, 0.8f },
                                  { true, 0.7f, 0.1f, 0.4f, 1.0f },  { true, 0.7f, 0.2f, 0.6f, 1.0f },
                                  { false, 0.5f, 0.2f, 0.6f, 0.6f }, { false, 0.5f, 0.2f, 0.6f, 0.6f } };
    Pair engines(script[0]);
    engines.prepare(8000);
    std::size_t frames = 0;
    for (int b = 0; frames < 6 * 25'000; ++b)
    {
        engines.update(script[frames / 25'000]);
        engines.run(brackwind::test::makeNoise(static_cast<std::size_t>(size), static_cast<std::uint32_t>(b)), false,
                    "block " + std::to_string(b));
        if (HasFatalFailure())
            return;
        frames += static_cast<std::size_t>(size);
    }
    expectSameEngine(engines.frame, engines.block, true, "block size " + std::to_string(size));
}

INSTANTIATE_TEST_SUITE_P(Table, BlockSize, testing::ValuesIn(blockSizes));

// One buffer passed as both channels (a host may alias them): both inputs are
// taken before any output is written, and the right output is written last.
TEST(BlockPath, OneBufferForBothChannels)
{
    const Parameters record{ false, 0.6f, 0.2f, 0.5f, 0.8f };
    Pair engines(record);
    engines.prepare(44100);
    const auto input = brackwind::test::makeNoise(3000, 77);
    std::vector<float> shared(input.size());
    for (std::size_t i = 0; i < input.size(); ++i)
        shared[i] = input[i][0];
    engines.block.process(shared.data(), shared.data(), static_cast<int>(shared.size()));
    for (std::size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(bitsOf(shared[i]), bitsOf(engines.frame.processStereo({ input[i][0], input[i][0] })[1]))
            << "frame " << i;
}

TEST(BlockPath, EmptyBlockChangesNothing)
{
    zil::StereoMoorer engine({ false, 0.5f, 0.3f, 0.2f, 0.5f });
    engine.prepare(44100);
    engine.process(nullptr, nullptr, 0);
    EXPECT_TRUE(engine.awaitsFirstFrame()); // a glide would still be placed
    float left = 0.5f;
    float right = -0.5f;
    engine.process(&left, &right, 1);
    EXPECT_FALSE(engine.awaitsFirstFrame());
}

} // namespace
