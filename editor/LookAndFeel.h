#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dry/wet control: a pill that slides along the slider, tumbles half a turn
// over the range and runs through the palette's ramp.
class DryWetLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ~DryWetLookAndFeel() override;

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};

// Draws nothing: the slider stays draggable while the editor's overlay shows its value.
class EmptyKnob : public juce::LookAndFeel_V4
{
public:
    ~EmptyKnob() override;

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                          float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;
};
