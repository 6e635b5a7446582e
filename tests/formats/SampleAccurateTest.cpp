// The same host automation through the built VST3 (on the SDK's interfaces), LV2 (through
// lilv) and CLAP (through the tests' own host), with the changes at samples inside the
// blocks: the three outputs equal each other and a model of the processor bit for bit.
// The model runs the engine in pieces between the changes, each piece with the values the
// processor reads then (FrameModel.h).
#include "FormatRenders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
using frameModel::Block;
using frameModel::Channels;
using frameModel::maxBlock;
using frameModel::Point;
using frameModel::sampleRate;
using frameModel::Script;

// The first frame at which two renders differ, or -1.
long firstDifference(const Channels& a, const Channels& b)
{
    for (std::size_t i = 0; i < a[0].size(); ++i)
        for (std::size_t c = 0; c < a.size(); ++c)
            if (i >= b[c].size() || frameModel::bitsOf(a[c][i]) != frameModel::bitsOf(b[c][i]))
                return static_cast<long>(i);
    return a[0].size() == b[0].size() ? -1 : static_cast<long>(a[0].size());
}

void expectAllFormatsMatchTheModel(const Script& script, std::uint32_t seed)
{
    const frameModel::Layout layout;
    const auto input = clapTest::noise(2, frameModel::length(script), seed);
    const auto expected = frameModel::render(script, input, sampleRate, layout);
    EXPECT_EQ(firstDifference(frameModel::vst3Render(script, input), expected), -1) << "VST3";
    EXPECT_EQ(firstDifference(frameModel::lv2Render(script, input, layout), expected), -1) << "LV2";
    EXPECT_EQ(firstDifference(frameModel::clapRender(script, input, layout), expected), -1) << "CLAP";
}

// A host's session in blocks of the given sizes (0: a random length each block): every
// parameter set at the first frame, then points on each parameter at random samples,
// and in turn the cases hosts make: points at offset 0 and at the block's last frame, two
// points on one parameter at one offset (the later wins), a point before the one sent
// just before it (out of order), points past the block's end, and a freeze and a thaw
// inside blocks.
Script hostSession(int blockSize, int frames, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    const auto below = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
    const auto value = [&] { return below(1001) / 1000.0; };
    Script script;
    for (int done = 0, index = 0; done < frames; ++index)
    {
        Block block;
        block.frames = std::min(blockSize > 0 ? blockSize : 1 + below(maxBlock), frames - done);
        const int last = block.frames - 1;
        auto& points = block.points;
        if (index == 0)
            for (std::size_t p = 0; p < 4; ++p)
                points.push_back({ 0, p, value() });
        for (int n = below(blockSize == 1 ? 2 : 6); n > 0; --n)
            points.push_back({ below(block.frames), static_cast<std::size_t>(below(4)), value() });
        switch (index % 8)
        {
            case 1:
                points.push_back({ 0, 0, value() });
                points.push_back({ last, 2, value() });
                break;
            case 2:
                points.push_back({ block.frames / 2, 1, value() });
                points.push_back({ block.frames / 2, 1, value() });
                break;
            case 3:
                points.push_back({ block.frames / 3, 3, 1.0 }); // freeze
                break;
            case 5:
                points.push_back({ 2 * block.frames / 3, 3, 0.6 + value() * 0.3 }); // thaw
                break;
            default:
                break;
        }
        std::stable_sort(points.begin(), points.end(),
                         [](const Point& a, const Point& b) { return a.offset < b.offset; });
        // Out of order: right after a parameter's point, another for it at an earlier offset.
        if (index % 8 == 6 && !points.empty())
        {
            const auto at = static_cast<std::size_t>(below(static_cast<int>(points.size())));
            const Point late{ points[at].offset > 0 ? below(points[at].offset) : 0, points[at].parameter, value() };
            points.insert(points.begin() + static_cast<std::ptrdiff_t>(at) + 1, late);
        }
        if (index % 8 == 7)
            points.push_back({ block.frames + below(5), static_cast<std::size_t>(below(4)), value() });
        done += block.frames;
        script.push_back(std::move(block));
    }
    return script;
}

class SampleAccurate : public testing::TestWithParam<int>
{
};

TEST_P(SampleAccurate, AllFormatsApplyEachPointAtItsSampleAsTheModel)
{
    const int blockSize = GetParam();
    const int frames = blockSize == 1 ? 6000 : 48000;
    expectAllFormatsMatchTheModel(hostSession(blockSize, frames, 7u + static_cast<std::uint32_t>(blockSize)), 3u);
}

INSTANTIATE_TEST_SUITE_P(Blocks, SampleAccurate, testing::Values(1, 64, 512, 2048, 0),
                         [](const testing::TestParamInfo<int>& block)
                         { return block.param == 0 ? std::string("varying") : std::to_string(block.param); });

// A host rendering faster than real time, in blocks of 2048, with no change before the
// first: feedback 0.72, a freeze at frame 30000, then back to its default at frame 60007,
// which the processor must hear as the value the host set, however late the message
// thread tells the value tree. (The tree starts with the default unsnapped.)
TEST(SampleAccurateDefaults, AValueSetBackToItsDefaultSoundsAsTheHostSetIt)
{
    const frameModel::Layout layout;
    const auto feedback = [&](float plain) { return layout.normalised(3, plain); };
    const std::pair<int, double> changes[] = { { 0, feedback(0.72f) },
                                               { 30000, feedback(1.0f) },
                                               { 60007, feedback(0.3f) } };
    Script script;
    for (int start = 0; start < 96 * 1024; start += 2048)
    {
        Block block{ 2048, {} };
        for (const auto& [frame, normalised] : changes)
            if (frame >= start && frame < start + 2048)
                block.points.push_back({ frame - start, 3, normalised });
        script.push_back(block);
    }
    expectAllFormatsMatchTheModel(script, 5u);
}
} // namespace
