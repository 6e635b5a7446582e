#pragma once

#include "BlockRules.h"
#include "Brackwind.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class BrackwindAudioProcessor : public juce::AudioProcessor
{
public:
    BrackwindAudioProcessor();
    ~BrackwindAudioProcessor() override = default;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState treeState;

    // What the last block handed to the engine, and the engine itself (read-only).
    const zil::StereoMoorer::Parameters& getEngineParameters() const noexcept { return engineParameters; }
    const zil::StereoMoorer& getEngine() const noexcept { return engine; }

private:
    // A parameter as the audio thread reads it, looked up once so that the audio thread
    // never searches the tree by ID string.
    class TreeParameter
    {
    public:
        TreeParameter(juce::AudioProcessorValueTreeState& tree, const char* id);

        // The value the tree would hold had its listener heard of every change at once.
        // The framework's wrappers set the parameter's own value on the audio thread and
        // tell the listeners later, on the message thread, whenever that runs: the sound
        // must not depend on when. Audio thread only.
        float value() noexcept;

    private:
        const juce::RangedAudioParameter& parameter;
        const std::atomic<float>& treeValue;
        float treeSeen, heard;
    };
    struct ParameterRefs
    {
        TreeParameter dryWet, combTime, variation, feedback;
    };

    zil::StereoMoorer::Parameters engineParameters = BlockRules::initialParameters;
    zil::StereoMoorer engine{ engineParameters };
    ParameterRefs parameterRefs;
    // The engine's right input in a mono layout: a copy of the block, one engine
    // chunk at a time, so the audio thread never allocates.
    std::array<float, zil::StereoMoorer::maxChunk> monoScratch{};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrackwindAudioProcessor)
};
