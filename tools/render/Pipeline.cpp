/*
 * Lets decoding run ahead of the render and encoding run behind it, each on a background thread,
 * by passing a fixed set of audio buffers through ChunkQueue. In ReadAheadSource the thread fills
 * free chunks from the input, and the render's read() drains filled ones. WriteBehindSink works
 * the other way round: the render fills chunks and the thread writes them to the output. Chunks
 * change hands only as indices, moved between two deques under one mutex, so each chunk is touched
 * by one side at a time. A background failure stops the queue with its exception stored, and the
 * render thread rethrows it when a take comes back empty.
 */
#include "Pipeline.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace render
{
namespace
{
// The producer can run at most this many chunks ahead of the consumer. Memory per queue is
// chunksInFlight × channels × chunkFrames floats.
constexpr int chunksInFlight = 4;

// Chunks passed from one thread to another: the producer fills free chunks, the
// consumer empties filled ones and gives them back.
class ChunkQueue
{
public:
    ChunkQueue(int channels, int chunkFrames)
    {
        // Every chunk starts on the free list; frames has one slot per chunk.
        for (int i = 0; i < chunksInFlight; ++i)
        {
            chunks.emplace_back(channels, chunkFrames);
            freeChunks.push_back(i);
        }
        frames.resize(chunksInFlight);
    }

    // Waits for a chunk to fill; -1 once stopped.
    int takeFree() { return take(freeChunks); }
    // Waits for a filled chunk; -1 once stopped.
    int takeFilled() { return take(filledChunks); }

    void giveFilled(int chunk, int count)
    {
        // The frame count is stored before give publishes the chunk under the mutex, so the
        // consumer reads it after taking the chunk. WriteBehindSink uses a count of 0 as its end
        // marker.
        frames[static_cast<size_t>(chunk)] = count;
        give(filledChunks, chunk);
    }
    void giveFree(int chunk) { give(freeChunks, chunk); }

    // Wakes and ends all waiting, keeping the first error for the other side.
    void stop(std::exception_ptr error = nullptr)
    {
        const std::lock_guard lock(mutex);
        // Only the first error is kept, so a later stop() from a destructor, which passes no
        // error, cannot erase it.
        if (failure == nullptr)
            failure = error;
        stopped = true;
        changed.notify_all();
    }

    // Returns normally when the queue stopped without an error, which lets callers throw their own
    // exception next.
    void rethrowFailure()
    {
        const std::lock_guard lock(mutex);
        if (failure != nullptr)
            std::rethrow_exception(failure);
    }

    juce::AudioBuffer<float>& chunk(int index) { return chunks[static_cast<size_t>(index)]; }
    int framesIn(int index) const { return frames[static_cast<size_t>(index)]; }

private:
    // A stopped queue still hands out chunks already queued and returns -1 only once they are
    // gone. After a reader error, the render therefore first receives the chunks read before the
    // failure.
    int take(std::deque<int>& from)
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return stopped || !from.empty(); });
        if (from.empty())
            return -1;
        const int chunk = from.front();
        from.pop_front();
        return chunk;
    }

    void give(std::deque<int>& to, int chunk)
    {
        const std::lock_guard lock(mutex);
        to.push_back(chunk);
        // notify_all because producer and consumer wait on the same condition variable for
        // different deques.
        changed.notify_all();
    }

    std::vector<juce::AudioBuffer<float>> chunks;
    std::vector<int> frames;
    std::deque<int> freeChunks, filledChunks;
    std::mutex mutex;
    std::condition_variable changed;
    bool stopped = false;
    std::exception_ptr failure;
};

class ReadAheadSource final : public AudioSource
{
public:
    // input is declared before queue, so input->channels() is valid when the queue is sized.
    ReadAheadSource(std::unique_ptr<AudioSource> inputToUse, int chunkFrames)
        : input(std::move(inputToUse))
        , queue(input->channels(), chunkFrames)
        , reader([this, chunkFrames] { readAll(chunkFrames); })
    {
    }

    ~ReadAheadSource() override
    {
        // stop() wakes a reader blocked in takeFree, so join returns even when the render quits
        // before reading everything.
        queue.stop();
        reader.join();
    }

    int channels() const override { return input->channels(); }
    double sampleRate() const override { return input->sampleRate(); }
    std::int64_t length() const override { return input->length(); }

    // Copies across chunk boundaries, handing each emptied chunk back before taking the next. With
    // chunkFrames 16384 and reads of 1000, the 17th read takes 384 frames from the first chunk and
    // 616 from the second.
    void read(float* const* destination, int count) override
    {
        int done = 0;
        while (done < count)
        {
            if (current < 0 || position == queue.framesIn(current))
            {
                if (current >= 0)
                    queue.giveFree(current);
                current = queue.takeFilled();
                position = 0;
                if (current < 0)
                {
                    // A -1 here follows a stop, so the reader's stored error comes out first, when
                    // there is one.
                    queue.rethrowFailure();
                    throw std::logic_error("read past the end of the input");
                }
            }
            const int take = std::min(count - done, queue.framesIn(current) - position);
            for (int channel = 0; channel < channels(); ++channel)
                juce::FloatVectorOperations::copy(destination[channel] + done,
                                                  queue.chunk(current).getReadPointer(channel, position), take);
            position += take;
            done += take;
        }
    }

private:
    void readAll(int chunkFrames)
    {
        try
        {
            // Reads exactly input->length() frames, the last chunk shorter. A length of 40000 with
            // chunks of 16384 gives 16384, 16384 and 7232.
            for (auto left = input->length(); left > 0;)
            {
                const int chunk = queue.takeFree();
                // -1 means the source is being destroyed, so the thread ends without reading the
                // rest.
                if (chunk < 0)
                    return;
                const int count = static_cast<int>(std::min<std::int64_t>(chunkFrames, left));
                input->read(queue.chunk(chunk).getArrayOfWritePointers(), count);
                queue.giveFilled(chunk, count);
                left -= count;
            }
        }
        catch (...)
        {
            queue.stop(std::current_exception());
        }
    }

    std::unique_ptr<AudioSource> input;
    ChunkQueue queue;
    // current is the chunk index being read from, or -1 when none is held; position is the next
    // frame in it.
    int current = -1;
    int position = 0;
    std::thread reader; // last: starts once the rest is there
};

class WriteBehindSink final : public AudioSink
{
public:
    // queue is declared after capacity and numChannels, and writer is declared last, so the thread
    // only starts once all of them are set.
    WriteBehindSink(std::unique_ptr<AudioSink> outputToUse, int channels, int chunkFrames)
        : output(std::move(outputToUse))
        , numChannels(channels)
        , capacity(chunkFrames)
        , queue(channels, chunkFrames)
        , writer([this] { writeAll(); })
    {
    }

    ~WriteBehindSink() override
    {
        queue.stop();
        // finish() may already have joined the thread, and joining twice is an error, hence the
        // joinable check.
        if (writer.joinable())
            writer.join();
    }

    // Fills a chunk to capacity before passing it on, keeping a partly filled chunk across calls.
    // With capacity 16384 and writes of 1000, the 17th write fills the chunk with 384 frames and
    // starts the next with 616.
    void write(const float* const* source, int count) override
    {
        int done = 0;
        while (done < count)
        {
            if (current < 0)
            {
                current = queue.takeFree();
                position = 0;
                if (current < 0)
                {
                    // takeFree returns -1 only after a stop, which during writing comes from the
                    // writer thread's failure, so that error is rethrown first.
                    queue.rethrowFailure();
                    throw std::logic_error("write after the output was stopped");
                }
            }
            const int take = std::min(count - done, capacity - position);
            for (int channel = 0; channel < numChannels; ++channel)
                queue.chunk(current).copyFrom(channel, position, source[channel] + done, take);
            position += take;
            done += take;
            if (position == capacity)
                passOn();
        }
    }

    void finish() override
    {
        // Sends the partly filled last chunk. After passOn, current is -1, so the block below
        // fetches a fresh chunk for the end marker.
        if (current >= 0 && position > 0)
            passOn();
        if (current < 0 || position == 0)
        {
            // An empty chunk tells the writer thread that this was all.
            if (current < 0)
                current = queue.takeFree();
            // If the queue has stopped on an error, no marker is sent; the writer thread has
            // already returned, so the join below still ends.
            if (current >= 0)
                queue.giveFilled(current, 0);
            current = -1;
        }
        // Joins before rethrowing, so the output's finish(), which runs on the writer thread, has
        // either completed or stored its error.
        writer.join();
        queue.rethrowFailure();
    }

private:
    void passOn()
    {
        queue.giveFilled(current, position);
        current = -1;
        position = 0;
    }

    void writeAll()
    {
        try
        {
            for (;;)
            {
                // Returns on -1 only when the sink is destroyed without finish().
                const int chunk = queue.takeFilled();
                if (chunk < 0)
                    return;
                const int count = queue.framesIn(chunk);
                if (count == 0)
                {
                    // The output is finished on this thread, after every earlier chunk has been
                    // written in order. The marker chunk is not handed back because nothing
                    // follows it.
                    output->finish();
                    return;
                }
                output->write(queue.chunk(chunk).getArrayOfReadPointers(), count);
                queue.giveFree(chunk);
            }
        }
        catch (...)
        {
            queue.stop(std::current_exception());
        }
    }

    std::unique_ptr<AudioSink> output;
    int numChannels;
    int capacity;
    ChunkQueue queue;
    int current = -1;
    int position = 0;
    std::thread writer; // last: starts once the rest is there
};
} // namespace

std::unique_ptr<AudioSource> readAhead(std::unique_ptr<AudioSource> input, int chunkFrames)
{
    return std::make_unique<ReadAheadSource>(std::move(input), chunkFrames);
}

std::unique_ptr<AudioSink> writeBehind(std::unique_ptr<AudioSink> output, int channels, int chunkFrames)
{
    return std::make_unique<WriteBehindSink>(std::move(output), channels, chunkFrames);
}
} // namespace render
