/*
 * Uses watch::Scope to check two things. First, that the watch itself sees an allocation, a free
 * and a lock. Second, that BrackwindAudioProcessor::processBlock makes none of them, in stereo and
 * in mono, over 400 blocks of varying size with parameter changes between blocks. Only the
 * processBlock call sits inside each scope, so set-up, parameter changes and buffer copies are not
 * counted.
 */
#include "AudioThreadWatch.h"
#include "ProcessorFixture.h"

#include <gtest/gtest.h>

#include <mutex>

TEST(AudioThreadWatch, SeesAllocationsAndLocks)
{
    // The watch itself must be able to fail.
    std::mutex mutex;
    // The scope starts after the mutex is built, so exactly one allocation, one free and one lock
    // are expected.
    watch::Scope scope;
    int* volatile p = new int(3); // volatile: the pair must not be optimised away
    delete p;
    {
        const std::lock_guard<std::mutex> lock(mutex);
    }
    const auto c = scope.counts();
    EXPECT_EQ(c.allocations, 1u);
    EXPECT_EQ(c.frees, 1u);
    EXPECT_EQ(c.locks, 1u);
}

TEST(Realtime, ProcessBlockNeitherAllocatesNorLocks)
{
    for (int channels : { 2, 1 })
    {
        SCOPED_TRACE(channels);
        BrackwindAudioProcessor processor;
        // The layout must be accepted before preparing. 512 is the prepared block size.
        ASSERT_TRUE(fixture::setLayout(processor, channels));
        processor.prepareToPlay(48000.0, 512);

        // Blocks of the prepared size, longer (worked through in pieces), shorter.
        constexpr int longest = 4096;
        const int sizes[] = { 512, longest, 1, 300 };
        juce::AudioBuffer<float> storage(channels, longest);
        juce::MidiBuffer midi;
        // The same note-on at sample 3 is passed with every block.
        midi.addEvent(juce::MidiMessage::noteOn(1, 60, 1.0f), 3);
        const auto noise = fixture::noise(longest, 1);

        // Parameter changes between blocks, as a host's automation makes them:
        // glides, freezes, unfreezes, cross-mix changes.
        const float settings[][4] = { { 1.0f, 0.1f, 0.5f, 0.3f },
                                      { 0.5f, 2.0f, 0.9f, 1.0f },
                                      { 0.0f, 0.01f, 0.0f, 0.999f },
                                      { 0.7f, 3.9f, 1.0f, 1.0f },
                                      { 0.2f, 0.5f, 0.3f, 0.0f } };
        watch::Counts total;
        for (int block = 0; block < 400; ++block)
        {
            // Settings change every 7 blocks and cycle through the five rows. Blocks 0 to 6 use
            // row 0 and 7 to 13 use row 1, and block 35 is back at row 0.
            fixture::setParameters(processor, settings[(block / 7) % 5]);
            // Block sizes cycle 512, 4096, 1, 300.
            const int size = sizes[block % 4];
            for (int ch = 0; ch < channels; ++ch)
                storage.copyFrom(ch, 0, noise.data(), size);
            // The buffer is built before the scope starts, so its construction is not counted.
            juce::AudioBuffer<float> buffer(storage.getArrayOfWritePointers(), channels, size);

            // A new scope for each block. The totals across all 400 blocks must stay zero.
            const watch::Scope scope;
            processor.processBlock(buffer, midi);
            const auto c = scope.counts();
            total.allocations += c.allocations;
            total.frees += c.frees;
            total.locks += c.locks;
        }
        EXPECT_EQ(total.allocations, 0u);
        EXPECT_EQ(total.frees, 0u);
        EXPECT_EQ(total.locks, 0u);
    }
}
