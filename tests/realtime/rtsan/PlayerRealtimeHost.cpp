// The Standalone's audio path in-process, built with RealtimeSanitizer: the framework's
// AudioProcessorPlayer, which the Standalone's window drives from the audio device, plays
// the block sizes and sample rates of RealtimeCases.h through the plug-in, with only the
// device callback in the real-time section. It links the Release build's shared code, the
// code that the Standalone links. Meanwhile the message thread opens, paints and closes
// the editor, saves and restores the state and moves the parameters with gestures, as the
// editor's knobs do; the device is restarted at each case's rate between runs.
// A blocking call inside the callback ends the program with the sanitizer's report.
//   brackwind_rt_player [--violating]
// --violating plays a test-only processor that allocates and locks in processBlock.
#include "RealtimeCases.h"
#include "RealtimeSection.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

// The framework's own step of its message loop (the build has no modal loops).
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
}

namespace
{
// A device that is never opened: the player asks it for its rate, block size and channels.
class Device final : public juce::AudioIODevice
{
public:
    Device()
        : juce::AudioIODevice("rt test device", "test")
    {
    }
    double rate = 48000.0;

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { rate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { realtimeCases::maxBlock }; }
    int getDefaultBufferSize() override { return realtimeCases::maxBlock; }
    juce::String open(const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start(juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return realtimeCases::maxBlock; }
    double getCurrentSampleRate() override { return rate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }
};

// A careless processor: the proof that the check sees a violation inside the player.
class Violating final : public juce::AudioProcessor
{
public:
    Violating()
        : juce::AudioProcessor(BusesProperties()
                                   .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                   .withOutput("Output", juce::AudioChannelSet::stereo(), true))
    {
    }
    const juce::String getName() const override { return "violating"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        std::vector<float> copy(buffer.getReadPointer(0), buffer.getReadPointer(0) + buffer.getNumSamples());
        buffer.copyFrom(1, 0, copy.data(), buffer.getNumSamples());
    }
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

private:
    std::mutex mutex;
};

// The message thread's work between two looks at the audio thread: messages delivered
// (timers, listeners), state saved and restored, a gesture on every parameter, and every
// few rounds the editor opened, painted and closed (then true).
bool messageThreadRound(juce::AudioProcessor& processor, realtimeCases::Random& random, int round)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(5);
    while (std::chrono::steady_clock::now() < end)
        if (!juce::detail::dispatchNextMessageOnSystemQueue(true))
            break;

    juce::MemoryBlock state;
    processor.getStateInformation(state);
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));

    for (auto* parameter : processor.getParameters())
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(static_cast<float>(random.unit()));
        parameter->endChangeGesture();
    }

    if (round % 20 != 0 || !processor.hasEditor())
        return false;
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditorIfNeeded());
    if (editor == nullptr)
        return false;
    editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    processor.editorBeingDeleted(editor.get());
    return true;
}

void runCase(juce::AudioProcessorPlayer& player, juce::AudioProcessor& processor, Device& device,
             const realtimeCases::Case& c)
{
    // The device restarted at the case's rate, as when the user picks another one.
    player.audioDeviceStopped();
    device.rate = c.sampleRate;
    player.audioDeviceAboutToStart(&device);

    const auto blocks = realtimeCases::plan(c);
    auto noise = realtimeCases::noise();
    std::vector<float> out(2 * realtimeCases::maxBlock);
    const float* inputs[] = { noise.data(), noise.data() + realtimeCases::maxBlock };
    float* outputs[] = { out.data(), out.data() + realtimeCases::maxBlock };

    std::atomic<bool> running{ true };
    long frames = 0;
    std::thread audio(
        [&]
        {
            const juce::AudioIODeviceCallbackContext context{};
            for (const auto& block : blocks)
            {
                auto call = [&]
                { player.audioDeviceIOCallbackWithContext(inputs, 2, outputs, 2, block.frames, context); };
                inRealtimeSection(call);
                frames += block.frames;
                realtimeCases::pace(c, block.frames);
            }
            running.store(false);
        });
    realtimeCases::Random random(5u);
    int rounds = 0, editors = 0;
    for (; running.load(); ++rounds)
        editors += messageThreadRound(processor, random, rounds) ? 1 : 0;
    audio.join();
    std::printf("standalone: %s at %.0f Hz: %ld frames; meanwhile %d rounds of state, gestures and messages, the "
                "editor opened %d times\n",
                c.name, c.sampleRate, frames, rounds, editors);
}
} // namespace

int main(int argc, char** argv)
{
    const bool violating = argc == 2 && std::strcmp(argv[1], "--violating") == 0;
    if (argc > 2 || (argc == 2 && !violating))
    {
        std::fprintf(stderr, "usage: brackwind_rt_player [--violating]\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor(violating ? new Violating : createPluginFilter());
    Device device;
    juce::AudioProcessorPlayer player;
    player.audioDeviceAboutToStart(&device);
    player.setProcessor(processor.get());
    for (const auto& c : realtimeCases::cases)
        runCase(player, *processor, device, c);
    player.setProcessor(nullptr);
    std::printf("standalone: 0 RealtimeSanitizer reports\n");
    return 0;
}
