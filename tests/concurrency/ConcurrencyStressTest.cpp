// The plug-in driven from every side at once, as a host and its user drive it: one
// thread processes blocks without pause, others save and restore the state and move the
// parameters as the editor's attachments (gestures) and host automation do, while the
// message thread opens, paints and closes the editor. Run under ThreadSanitizer
// (BRACKWIND_TSAN, scripts/test.sh) it checks that none of this races.
#include "ParameterLayout.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <thread>
#include <vector>

// The framework's own step of its message loop. The build disables modal loops, and with
// them MessageManager::runDispatchLoopUntil, which is no more than this step repeated.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
constexpr int blockSize = 256;
constexpr int editorCycles = 12;

bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (!std::isfinite(buffer.getSample(c, i)))
                return false;
    return true;
}

juce::MemoryBlock saved(juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

// Delivers the message thread's pending messages (timers, async updates) for a while.
void runMessages(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Keeps running a step on its own thread until told to stop; counts the rounds.
class Worker
{
public:
    template <typename Step>
    Worker(const std::atomic<bool>& stop, Step step)
        : thread(
              [this, &stop, step]() mutable
              {
                  std::mt19937 random(static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
                  while (!stop.load())
                  {
                      step(random);
                      rounds.fetch_add(1);
                  }
              })
    {
    }
    ~Worker() { join(); }
    void join()
    {
        if (thread.joinable())
            thread.join();
    }
    std::atomic<long> rounds{ 0 };

private:
    std::thread thread;
};
} // namespace

TEST(ConcurrencyStress, ProcessingStateParametersAndEditorTogether)
{
    BrackwindAudioProcessor processor;
    processor.setPlayConfigDetails(2, 2, 48000.0, blockSize);
    processor.prepareToPlay(48000.0, blockSize);

    std::vector<juce::RangedAudioParameter*> parameters;
    for (const char* id :
         { ParameterIds::dryWet, ParameterIds::combTime, ParameterIds::variation, ParameterIds::feedback })
        parameters.push_back(processor.treeState.getParameter(id));

    // Two states to swap between: the defaults and one with every parameter moved.
    const auto defaults = saved(processor);
    for (auto* parameter : parameters)
        parameter->setValueNotifyingHost(0.75f);
    const auto moved = saved(processor);

    std::atomic<bool> stop{ false };
    std::atomic<bool> outputFinite{ true };
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);

    Worker audio(stop,
                 [&](std::mt19937& random)
                 {
                     for (int c = 0; c < 2; ++c)
                         for (int i = 0; i < blockSize; ++i)
                             buffer.setSample(c, i, unit(random) - 0.5f);
                     processor.processBlock(buffer, midi);
                     if (!allFinite(buffer))
                         outputFinite = false;
                 });
    Worker state(stop,
                 [&](std::mt19937& random)
                 {
                     const auto& chosen = random() % 2 == 0 ? defaults : moved;
                     processor.setStateInformation(chosen.getData(), static_cast<int>(chosen.getSize()));
                     saved(processor);
                 });
    Worker gestures(stop,
                    [&](std::mt19937& random)
                    {
                        auto* parameter = parameters[random() % parameters.size()];
                        parameter->beginChangeGesture();
                        parameter->setValueNotifyingHost(unit(random));
                        parameter->endChangeGesture();
                    });
    Worker automation(stop,
                      [&](std::mt19937& random) { parameters[random() % parameters.size()]->setValue(unit(random)); });

    // The message thread: the editor opened, its timer and the attachments' updates
    // delivered, painted, and closed again.
    for (int cycle = 0; cycle < editorCycles; ++cycle)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
        ASSERT_NE(editor, nullptr);
        runMessages(std::chrono::milliseconds(60));
        editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
        processor.editorBeingDeleted(editor.get());
        editor.reset();
    }

    stop = true;
    audio.join();
    state.join();
    gestures.join();
    automation.join();

    // Everything ran concurrently, and nothing it did broke the plug-in.
    EXPECT_GT(audio.rounds.load(), 0);
    EXPECT_GT(state.rounds.load(), 0);
    EXPECT_GT(gestures.rounds.load(), 0);
    EXPECT_GT(automation.rounds.load(), 0);
    EXPECT_TRUE(outputFinite.load());
    for (auto* parameter : parameters)
    {
        const auto value = parameter->convertFrom0to1(parameter->getValue());
        const auto& range = parameter->getNormalisableRange();
        EXPECT_TRUE(std::isfinite(value) && value >= range.start && value <= range.end) << parameter->getParameterID();
    }
    const auto finalState = saved(processor);
    BrackwindAudioProcessor mirror;
    mirror.setStateInformation(finalState.getData(), static_cast<int>(finalState.getSize()));
    EXPECT_EQ(saved(mirror), finalState);
}
