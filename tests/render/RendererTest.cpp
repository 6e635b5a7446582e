/*
 * Tests render::render against a recording processor that adds 1 to every sample and logs each
 * processed block's start, length and parameter values. From those logs the tests check the
 * output's size and content and how input plus tail is split into blocks. They also check the
 * values set before the first block, and automation applied at its exact frame even where that
 * cuts a block short and across chunk edges. Progress reports after each chunk and the error for a
 * parameter the processor lacks are checked last.
 */
#include "Renderer.h"
#include "ParameterRanges.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
// Stands in for the plug-in: the four parameters with the plug-in's ranges, plus a
// host bypass parameter that carries a parameter's name to catch a renderer that
// does not skip it. Adds 1 to every sample, and records each block and the
// parameter values it was processed with.
class RecordingProcessor : public juce::AudioProcessor
{
public:
    // One processBlock call: its first frame counted from the start of the render, its length, and
    // each real parameter's value during the call.
    struct Block
    {
        int start;
        int length;
        std::map<juce::String, float> values;
    };

    explicit RecordingProcessor(int channels,
                                std::vector<juce::String> ids = { "dry_wet", "variation", "comb_time", "feedback" })
    {
        bypass = new juce::AudioParameterFloat(juce::ParameterID{ "bypass", 0 }, "dry_wet", 0.0f, 1.0f, 0.0f);
        addParameter(bypass);
        for (const auto& id : ids)
        {
            // The pointer is used without a null check, so each id must be known to the range
            // table. Each parameter starts at its range's start.
            const auto* range = host::findParameterRange(id);
            auto* parameter =
                new juce::AudioParameterFloat(juce::ParameterID{ id, 0 }, id, range->range, range->range.start);
            addParameter(parameter);
            // bypass is kept out of this map, so blocks never record it.
            parameters[id] = parameter;
        }
        setPlayConfigDetails(channels, channels, 48000.0, 512);
    }

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // Values are read once at the start of the block. A change inside a block would go unseen,
        // so per-frame checks rely on render cutting blocks where automation falls.
        Block block{ position, buffer.getNumSamples(), {} };
        for (const auto& [id, parameter] : parameters)
            block.values[id] = parameter->get();
        blocks.push_back(block);
        // Cumulative over every call and never reset, so each processor serves a single render.
        position += buffer.getNumSamples();
        channelsSeen = buffer.getNumChannels();
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            juce::FloatVectorOperations::add(buffer.getWritePointer(channel), 1.0f, buffer.getNumSamples());
    }

    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }

    const juce::String getName() const override { return "recorder"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    std::vector<Block> blocks;
    std::map<juce::String, juce::AudioParameterFloat*> parameters;
    juce::AudioParameterFloat* bypass = nullptr;
    int channelsSeen = 0;

private:
    int position = 0;
};

// Channel 0 rises by 0.001 a frame and the other channels fall, so frame 500 is 0.5 and -0.5.
// Every frame is distinct, so a misplaced frame shows.
juce::AudioBuffer<float> ramp(int channels, int length)
{
    juce::AudioBuffer<float> buffer(channels, length);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            buffer.setSample(channel, i, static_cast<float>(i) * (channel == 0 ? 0.001f : -0.001f));
    return buffer;
}
} // namespace

TEST(Renderer, RunsInputThenTailThroughTheProcessorOnceInBlocks)
{
    const struct
    {
        // The cases cover blocks of one frame, an empty input, no tail, neither, a block larger
        // than everything, and lengths past a chunk.
        int channels, blockSize, inputLength, tailSamples;
    } cases[] = {
        { 2, 512, 1000, 300 },
        { 1, 512, 1000, 300 },
        { 2, 1, 10, 5 },
        { 2, 64, 0, 100 },
        { 1, 4096, 1000, 0 },
        { 2, 100, 300, 200 },
        { 2, 7, 0, 0 },
        // Longer than a chunk: blocks run on across the chunks' edges.
        { 2, 1000, 50000, 3000 },
        { 1, 7, 20000, 16390 },
        { 2, 65536, 70000, 70000 },
        { 2, 1, 17000, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " ch, block " << c.blockSize << ", " << c.inputLength << "+"
                                        << c.tailSamples);
        RecordingProcessor processor(c.channels);
        const auto input = ramp(c.channels, c.inputLength);
        render::RenderJob job;
        job.blockSize = c.blockSize;
        job.tailSamples = c.tailSamples;
        const auto output = render::render(processor, input, 48000.0, job);

        const int total = c.inputLength + c.tailSamples;
        ASSERT_EQ(output.getNumChannels(), c.channels);
        ASSERT_EQ(output.getNumSamples(), total);
        for (int channel = 0; channel < c.channels; ++channel)
            for (int i = 0; i < total; ++i)
            {
                const float in = i < c.inputLength ? input.getSample(channel, i) : 0.0f;
                // An exact comparison works because the expected value is computed with the same
                // float addition.
                ASSERT_EQ(output.getSample(channel, i), in + 1.0f) << channel << ":" << i;
            }

        // ceil(total / blockSize) blocks: 1300 frames in blocks of 512 make three blocks of 512,
        // 512 and 276. Without automation no block is cut short.
        ASSERT_EQ(processor.blocks.size(), static_cast<size_t>((total + c.blockSize - 1) / c.blockSize));
        for (size_t b = 0; b < processor.blocks.size(); ++b)
        {
            EXPECT_EQ(processor.blocks[b].start, static_cast<int>(b) * c.blockSize);
            EXPECT_EQ(processor.blocks[b].length, std::min(c.blockSize, total - processor.blocks[b].start));
        }
        // With no frames processBlock is never called, so channelsSeen stays 0.
        EXPECT_EQ(processor.channelsSeen, total > 0 ? c.channels : 0);
    }
}

TEST(Renderer, SetsParametersByNameBeforeTheFirstBlockLastOneWinning)
{
    RecordingProcessor processor(2);
    render::RenderJob job;
    // dry_wet appears twice, and its later value, 0.75, is the one expected in the first block.
    job.parameters = {
        { "dry_wet", 0.2f }, { "comb_time", 3.9f }, { "variation", 0.0001f }, { "feedback", 1.0f }, { "dry_wet", 0.75f }
    };
    render::render(processor, ramp(2, 1000), 48000.0, job);

    ASSERT_FALSE(processor.blocks.empty());
    const std::map<juce::String, float> expected = {
        { "dry_wet", 0.75f }, { "comb_time", 3.9f }, { "variation", 0.0001f }, { "feedback", 1.0f }
    };
    for (const auto& [id, value] : expected)
        EXPECT_NEAR(processor.blocks.front().values.at(id), value, 1e-6f) << id;
    // The bypass parameter carries the name dry_wet, yet it stays at its default 0.
    EXPECT_EQ(processor.bypass->get(), 0.0f);
}

// The value each parameter had at every frame of the render, from the recorded pieces.
std::vector<std::map<juce::String, float>> valuesPerFrame(const RecordingProcessor& processor)
{
    // Expands each block into one entry per frame: blocks (0, 7) and (7, 3) give ten entries. The
    // check inside requires the blocks to follow each other from frame 0 without gaps.
    std::vector<std::map<juce::String, float>> frames;
    for (const auto& block : processor.blocks)
    {
        EXPECT_EQ(block.start, static_cast<int>(frames.size()));
        frames.insert(frames.end(), static_cast<std::size_t>(block.length), block.values);
    }
    return frames;
}

TEST(Renderer, AutomationAppliesAtTheFirstSampleAtOrAfterItsTimeWhateverTheBlock)
{
    // 1000 Hz: a millisecond a sample.
    struct Move
    {
        int frame; // where the value is first heard
        const char* id;
        float value;
    };
    const Move moves[] = {
        { 0, "dry_wet", 0.1f },                                 // 0 s: the first frame, after the command-line value
        { 0, "feedback", 0.25f },                               // overrides --feedback from the first frame
        { 100, "dry_wet", 0.2f },                               // 0.1 s: exactly on a frame (not exact in binary)
        { 101, "dry_wet", 0.3f },                               // 0.1001 s: between frames, the next one
        { 250, "comb_time", 2.0f },                             // two changes at one time: the later line wins
        { 250, "comb_time", 3.0f }, { 699, "variation", 0.5f }, // the input's last frame
        { 999, "variation", 1.0f },                             // the tail's last frame
    };
    // Each move happens at the time with the same index. A time falling between frames takes the
    // next frame, so 0.1001 s at 1000 Hz is 100.1, which becomes frame 101.
    const double times[] = { 0.0, 0.0, 0.1, 0.1001, 0.25, 0.25, 0.699, 0.999 };
    for (const int blockSize : { 1, 7, 100, 512, 1000 })
    {
        SCOPED_TRACE(testing::Message() << "blocks of " << blockSize);
        RecordingProcessor processor(1);
        render::RenderJob job;
        job.blockSize = blockSize;
        // 700 input frames plus 300 of tail make 1000 frames, a second at 1000 Hz.
        job.tailSamples = 300;
        // The command-line value that the automation at time 0 overrides from the very first
        // frame.
        job.parameters = { { "feedback", 0.5f } };
        for (std::size_t i = 0; i < std::size(moves); ++i)
            job.automation.push_back({ times[i], moves[i].id, moves[i].value });
        render::render(processor, ramp(1, 700), 1000.0, job);

        const auto frames = valuesPerFrame(processor);
        ASSERT_EQ(frames.size(), 1000u);
        // Before any move each parameter holds its range's start, the processor's default, except
        // feedback, which takes job.parameters' 0.5.
        std::map<juce::String, float> expected = { { "dry_wet", 0.0f },
                                                   { "variation", 0.0f },
                                                   { "comb_time", host::findParameterRange("comb_time")->range.start },
                                                   { "feedback", 0.5f } };
        // Walks the frames in order, applying every move whose frame is the current one. This
        // needs moves sorted by frame.
        const Move* next = std::begin(moves);
        for (int frame = 0; frame < 1000; ++frame)
        {
            for (; next != std::end(moves) && next->frame == frame; ++next)
                expected[next->id] = next->value;
            for (const auto& [id, value] : expected)
                ASSERT_NEAR(frames[static_cast<std::size_t>(frame)].at(id), value, 1e-4f)
                    << "frame " << frame << " " << id;
        }
        // A block is cut only where a change falls inside it.
        for (const auto& block : processor.blocks)
            EXPECT_TRUE(block.start % blockSize == 0 ||
                        std::any_of(std::begin(moves), std::end(moves),
                                    [&](const Move& move) { return move.frame == block.start; }))
                << "a piece starts at " << block.start;
    }
}

TEST(Renderer, AutomationKeepsToItsSampleAcrossTheChunksOfALongRender)
{
    // Blocks of 1000 frames go in chunks of 17 blocks (17000 frames) at 48 kHz.
    ASSERT_EQ(render::chunkFramesFor(1000), 17000);
    RecordingProcessor processor(2);
    render::RenderJob job;
    job.blockSize = 1000;
    job.tailSamples = 20000;
    // Times are frame over 48000, so 33999.5 falls between frames and takes frame 34000.
    job.automation = {
        { 15000.0 / 48000.0, "dry_wet", 0.1f }, // a block boundary inside the first chunk
        { 16999.0 / 48000.0, "dry_wet", 0.2f }, // the first chunk's last frame
        { 17000.0 / 48000.0, "dry_wet", 0.3f }, // the second chunk's first frame
        { 33999.5 / 48000.0, "dry_wet", 0.4f }, // between frames: the third chunk's first
        { 69999.0 / 48000.0, "dry_wet", 0.5f }, // the tail's last frame
    };
    render::render(processor, ramp(2, 50000), 48000.0, job);

    const auto frames = valuesPerFrame(processor);
    ASSERT_EQ(frames.size(), 70000u);
    // Pairs of frames on either side of each change.
    const std::pair<std::size_t, float> expected[] = { { 14999, 0.0f }, { 15000, 0.1f }, { 16998, 0.1f },
                                                       { 16999, 0.2f }, { 17000, 0.3f }, { 33999, 0.3f },
                                                       { 34000, 0.4f }, { 69998, 0.4f }, { 69999, 0.5f } };
    // Changes must land on the same frames even where they sit on chunk edges.
    for (const auto& [frame, value] : expected)
        EXPECT_NEAR(frames[frame].at("dry_wet"), value, 1e-6f) << "frame " << frame;
}

TEST(Renderer, ReportsProgressAfterEachChunkUpToTheWhole)
{
    RecordingProcessor processor(2);
    std::vector<double> reports;
    render::RenderJob job;
    job.blockSize = 256;
    job.tailSamples = 1000;
    job.progress = [&](double fraction) { reports.push_back(fraction); };
    render::render(processor, ramp(2, 40000), 48000.0, job);

    // Chunks of 64 blocks of 256 frames.
    const std::vector<double> expected = { 16384.0 / 41000.0, 32768.0 / 41000.0, 1.0 };
    // Progress is reported once per chunk of 16384 frames: after 16384, after 32768, and then 1.0
    // after the last 8232 frames of the 41000.
    EXPECT_EQ(reports, expected);
}

TEST(Renderer, AMissingParameterFailsBeforeAnyBlock)
{
    // A processor lacking feedback, which the automation at 1 s names.
    RecordingProcessor processor(2, { "dry_wet", "variation", "comb_time" });
    render::RenderJob job;
    job.automation = { { 1.0, "feedback", 0.5f } };
    // The message names the missing id, and no block may have been processed, so the check runs
    // before any processing.
    EXPECT_EQ(testing_support::errorFrom([&] { render::render(processor, ramp(2, 100), 48000.0, job); }),
              "the plug-in has no parameter feedback");
    EXPECT_TRUE(processor.blocks.empty());
}
