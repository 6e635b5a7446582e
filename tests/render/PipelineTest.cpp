/*
 * Tests the wrappers made by render::readAhead and render::writeBehind by pushing a counting
 * source through them into a checking sink with a plain copy loop. The source gives each frame and
 * channel a value that the sink computes again, so any lost, doubled or reordered frame raises the
 * sink's wrong count. Failure offsets on either end check that an exception raised inside a
 * wrapper comes out of a later read, write or finish. A loop of pipelines dropped half way checks
 * that destruction with data still pending returns.
 */
#include "Pipeline.h"
#include "RenderError.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Frame n of channel c is n + c / 2: any lost, doubled or shuffled frame shows.
class CountingSource final : public render::AudioSource
{
public:
    // A negative failAt, the default, means reads never fail.
    CountingSource(int channelCount, std::int64_t frames, std::int64_t failAt = -1)
        : numChannels(channelCount)
        , total(frames)
        , failure(failAt)
    {
    }
    int channels() const override { return numChannels; }
    double sampleRate() const override { return 48000.0; }
    std::int64_t length() const override { return total; }
    void read(float* const* destination, int count) override
    {
        // The check comes before any sample is written and before position moves. With failAt
        // 50000 and reads of 1000, the read starting at 49000 passes (50000 is not above 50000)
        // and the one at 50000 throws, so no frame at or past failAt is ever produced.
        if (failure >= 0 && position + count > failure)
            throw render::RenderError("input broke");
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < count; ++i)
                destination[channel][i] = static_cast<float>(position + i) + 0.5f * static_cast<float>(channel);
        position += count;
    }

private:
    int numChannels;
    std::int64_t total;
    // Frame offset at which reads start to throw, or negative for never.
    std::int64_t failure;
    // Frames handed out so far, which is also the value the next read starts from.
    std::int64_t position = 0;
};

class CheckingSink final : public render::AudioSink
{
public:
    explicit CheckingSink(int channelCount, std::int64_t failAt = -1)
        : numChannels(channelCount)
        , failure(failAt)
    {
    }
    void write(const float* const* source, int count) override
    {
        // The same guard as the source: the write that would cross failAt frames throws before
        // checking or counting anything.
        if (failure >= 0 && position + count > failure)
            throw render::RenderError("output broke");
        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < count; ++i)
                wrong += source[channel][i] != static_cast<float>(position + i) + 0.5f * static_cast<float>(channel);
        position += count;
    }
    // Counted so the test can require exactly one finish.
    void finish() override { ++finished; }

    int numChannels;
    std::int64_t failure;
    std::int64_t position = 0;
    int wrong = 0;
    int finished = 0;
};

// Drives the pipeline as a renderer would: reads and writes in steps of step frames, the last one
// shorter, then calls finish once. With 5 frames and step 3 the reads are 3 and then 2. With 0
// frames there is no read or write, only finish.
void copy(render::AudioSource& source, render::AudioSink& sink, int step)
{
    // Sized once to step, because count never exceeds step.
    juce::AudioBuffer<float> buffer(source.channels(), step);
    for (std::int64_t done = 0; done < source.length();)
    {
        const int count = static_cast<int>(std::min<std::int64_t>(step, source.length() - done));
        source.read(buffer.getArrayOfWritePointers(), count);
        sink.write(buffer.getArrayOfReadPointers(), count);
        done += count;
    }
    sink.finish();
}
} // namespace

TEST(Pipeline, PassesEveryFrameThroughInOrder)
{
    const struct
    {
        int channels;
        std::int64_t frames;
        int chunk, step;
    } cases[] = { { 2, 100000, 4096, 1000 },
                  { 1, 100000, 1000, 4096 },
                  { 2, 5, 16, 3 },
                  { 2, 0, 16, 4 },
                  { 1, 65536, 16384, 16384 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " ch, " << c.frames << " frames, chunk " << c.chunk
                                        << ", step " << c.step);
        auto checking = std::make_unique<CheckingSink>(c.channels);
        // Keeps a reference before ownership moves into writeBehind, so the results can be read
        // afterwards while sink still owns the object.
        auto& result = *checking;
        // The cases put the chunk above, below and equal to the step, larger than the whole input,
        // and use an empty input.
        const auto source = render::readAhead(std::make_unique<CountingSource>(c.channels, c.frames), c.chunk);
        const auto sink = render::writeBehind(std::move(checking), c.channels, c.chunk);
        // The wrapper must report the inner source's length and channel count unchanged.
        EXPECT_EQ(source->length(), c.frames);
        EXPECT_EQ(source->channels(), c.channels);
        copy(*source, *sink, c.step);
        // Every frame must have reached the inner sink by the time copy returns, that is once
        // finish has returned.
        EXPECT_EQ(result.position, c.frames);
        EXPECT_EQ(result.wrong, 0);
        EXPECT_EQ(result.finished, 1);
    }
}

TEST(Pipeline, ErrorsOnTheThreadsComeOutOfTheNextCall)
{
    {
        // The input breaks at 50000 frames, inside the read-ahead's chunks of 4096. The error must
        // come out of copy's source.read. The sink may only have seen correct frames from before
        // the break.
        const auto source = render::readAhead(std::make_unique<CountingSource>(2, 100000, 50000), 4096);
        CheckingSink sink(2);
        EXPECT_EQ(testing_support::errorFrom([&] { copy(*source, sink, 1000); }), "input broke");
        EXPECT_EQ(sink.wrong, 0);
        EXPECT_LE(sink.position, 50000);
    }
    {
        CountingSource source(2, 100000);
        // Here the inner sink breaks at 50000, so the error has to come out of a later write or
        // finish on the wrapper.
        const auto sink = render::writeBehind(std::make_unique<CheckingSink>(2, 50000), 2, 4096);
        EXPECT_EQ(testing_support::errorFrom([&] { copy(source, *sink, 1000); }), "output broke");
    }
    {
        // Fails on the last chunk, which only finish() hands over.
        CountingSource source(1, 10000);
        const auto sink = render::writeBehind(std::make_unique<CheckingSink>(1, 9999), 1, 4096);
        // copy hands all 10000 frames over in a single write, so the error can only come out of
        // the finish call.
        EXPECT_EQ(testing_support::errorFrom([&] { copy(source, *sink, 10000); }), "output broke");
    }
}

TEST(Pipeline, StopsCleanlyWhenAbandonedHalfWay)
{
    // Destroyed with chunks still queued on both sides, as when a render is interrupted.
    for (int i = 0; i < 20; ++i)
    {
        // A million frames in chunks of 1024, of which only 3000 are read and written. The test
        // passes if destruction returns without hanging or crashing. Twenty rounds vary where the
        // background work stands when it happens.
        const auto source = render::readAhead(std::make_unique<CountingSource>(2, 1000000), 1024);
        const auto sink = render::writeBehind(std::make_unique<CheckingSink>(2), 2, 1024);
        juce::AudioBuffer<float> buffer(2, 3000);
        source->read(buffer.getArrayOfWritePointers(), 3000);
        // No finish before destruction.
        sink->write(buffer.getArrayOfReadPointers(), 3000);
    }
}
