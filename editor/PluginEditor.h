#pragma once

#include "BackgroundComponent.h"
#include "LookAndFeel.h"
#include "PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

// A phase that moves by frequency / rate per animation step and wraps into [0, 1].
struct Oscillator
{
    float phase = 0.0f;
    float rate = 60.0f;
    float frequency = 0.0f;

    void advance() noexcept;
};

// The plug-in window: static artwork, one visible dry/wet bar, three invisible drag
// areas, and an overlay painted over them that animates the parameter values.
class BrackwindEditor : public juce::AudioProcessorEditor,
                        public juce::AudioProcessorParameter::Listener,
                        public juce::Timer
{
public:
    explicit BrackwindEditor(BrackwindAudioProcessor& audioProcessor);
    ~BrackwindEditor() override;

    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void parameterValueChanged(int parameterIndex, float newValue) override;
    void parameterGestureChanged(int parameterIndex, bool gestureIsStarting) override;
    void timerCallback() override;

    // Read-only views of the animation, for inspection.
    const std::array<Oscillator, 12>& getRingOscillators() const noexcept { return ringOscillators; }
    const Oscillator& getArcOscillator() const noexcept { return arcOscillator; }
    float getArcRotation() const noexcept { return arcRotation; }

private:
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

    static std::array<Oscillator, 12> makeRingOscillators() noexcept;
    void paintVariationRing(juce::Graphics& g, bool step);
    void paintFeedbackArcs(juce::Graphics& g);
    void paintCombTimeDisc(juce::Graphics& g);

    BrackwindAudioProcessor& processorRef;
    juce::AudioProcessorValueTreeState& treeState;

    // The looks are declared before the sliders so that they outlive them.
    DryWetLookAndFeel dryWetLookAndFeel;
    EmptyKnob emptyKnob;

    BackgroundComponent background;

    juce::Slider variationSlider;
    juce::Slider feedbackSlider;
    juce::Slider combTimeSlider;
    juce::Slider dryWetSlider;

    // Declared after the sliders: each attachment goes while its slider still exists.
    std::unique_ptr<SliderAttachment> variationAttachment;
    std::unique_ptr<SliderAttachment> feedbackAttachment;
    std::unique_ptr<SliderAttachment> combTimeAttachment;
    std::unique_ptr<SliderAttachment> dryWetAttachment;

    // Overlay state. The first five are refreshed at the start of every overlay paint.
    float variationValue = 0.0f;
    bool frozen = false;
    float feedbackSquared = 0.0f;
    float dryWetValue = 0.0f;
    float combTimeNorm = 0.0f;
    bool tickPending = true; // one animation step per timer tick, however many paints
    float arcRotation = 0.0f;
    std::array<Oscillator, 12> ringOscillators = makeRingOscillators();
    Oscillator arcOscillator{ 0.0f, 60.0f, 0.2f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrackwindEditor)
};
