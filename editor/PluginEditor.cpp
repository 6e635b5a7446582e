#include "PluginEditor.h"

#include "CustomColors.h"
#include "ParameterLayout.h"

#include <cmath>

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;

// Top of comb_time's range: the overlay shows comb_time as a share of it.
constexpr float maxCombTime = 3.9f;

// Centres of the figures, on the panels that the background paints.
constexpr float ringCentreX = 150.0f;
constexpr float ringCentreY = 375.0f;
constexpr float arcCentreX = 83.0f;
constexpr float arcCentreY = 128.0f;
constexpr float discCentreX = 217.5f;
constexpr float discCentreY = 127.5f;

// Starting twelfths of the ring circles: each used once, shuffled so that the ring
// fans out irregularly as variation grows.
constexpr int ringStartTwelfths[12] = { 6, 0, 7, 11, 5, 1, 9, 3, 2, 10, 8, 4 };

float parameterValue(juce::AudioProcessorValueTreeState& state, const char* id)
{
    return state.getRawParameterValue(id)->load();
}
} // namespace

void Oscillator::advance() noexcept
{
    phase += frequency / rate;
    if (phase > 1.0f)
        phase -= 1.0f;
}

std::array<Oscillator, 12> BrackwindEditor::makeRingOscillators() noexcept
{
    std::array<Oscillator, 12> oscillators;
    oscillators.fill({ 0.0f, 60.0f, 0.15f });
    return oscillators;
}

BrackwindEditor::BrackwindEditor(BrackwindAudioProcessor& audioProcessor)
    : juce::AudioProcessorEditor(audioProcessor)
    , processorRef(audioProcessor)
    , treeState(audioProcessor.treeState)
{
    const auto textBoxHeight = variationSlider.getTextBoxHeight();
    for (auto* slider : { &feedbackSlider, &variationSlider, &dryWetSlider, &combTimeSlider })
        slider->setTextBoxStyle(juce::Slider::NoTextBox, false, 50, textBoxHeight);

    variationSlider.setLookAndFeel(&emptyKnob);
    feedbackSlider.setLookAndFeel(&emptyKnob);
    combTimeSlider.setLookAndFeel(&emptyKnob);
    dryWetSlider.setLookAndFeel(&dryWetLookAndFeel);

    feedbackSlider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    combTimeSlider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    variationSlider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    dryWetSlider.setSliderStyle(juce::Slider::RotaryHorizontalDrag);

    variationAttachment = std::make_unique<SliderAttachment>(treeState, ParameterIds::variation, variationSlider);
    feedbackAttachment = std::make_unique<SliderAttachment>(treeState, ParameterIds::feedback, feedbackSlider);
    combTimeAttachment = std::make_unique<SliderAttachment>(treeState, ParameterIds::combTime, combTimeSlider);
    dryWetAttachment = std::make_unique<SliderAttachment>(treeState, ParameterIds::dryWet, dryWetSlider);

    // Three of the controls are invisible: their parameter names let hosts' generic
    // views and screen readers say what they are.
    for (auto [slider, id] :
         { std::pair{ &variationSlider, ParameterIds::variation }, std::pair{ &feedbackSlider, ParameterIds::feedback },
           std::pair{ &combTimeSlider, ParameterIds::combTime }, std::pair{ &dryWetSlider, ParameterIds::dryWet } })
        slider->setTitle(treeState.getParameter(id)->getName(64));

    addAndMakeVisible(background);
    for (auto* slider : { &feedbackSlider, &variationSlider, &dryWetSlider, &combTimeSlider })
        addAndMakeVisible(*slider);

    for (auto* parameter : processorRef.getParameters())
        parameter->addListener(this);

    startTimer(33);
    setSize(300, 560);

    for (size_t i = 0; i < ringOscillators.size(); ++i)
        ringOscillators[i].phase = static_cast<float>(ringStartTwelfths[i]) / 12.0f;

    // The artwork never changes while the window is open: draw it once into an image.
    background.setBufferedToImage(true);
}

BrackwindEditor::~BrackwindEditor()
{
    for (auto* parameter : processorRef.getParameters())
        parameter->removeListener(this);
}

void BrackwindEditor::resized()
{
    background.setBounds(getLocalBounds());
    combTimeSlider.setBounds(155, 65, 125, 125);
    variationSlider.setBounds(25, 250, 250, 250);
    feedbackSlider.setBounds(20, 65, 125, 125);
    dryWetSlider.setBounds(25, 205, 265, 40);
}

// The view is refreshed by the timer's repaint and the attachments, never from here:
// the host may call these on its audio thread.
void BrackwindEditor::parameterValueChanged(int, float) {}

void BrackwindEditor::parameterGestureChanged(int, bool) {}

void BrackwindEditor::timerCallback()
{
    tickPending = true;
    repaint();
}

void BrackwindEditor::paintOverChildren(juce::Graphics& g)
{
    dryWetValue = parameterValue(treeState, ParameterIds::dryWet);
    combTimeNorm = parameterValue(treeState, ParameterIds::combTime) / maxCombTime;
    variationValue = parameterValue(treeState, ParameterIds::variation);
    const auto feedback = parameterValue(treeState, ParameterIds::feedback);
    frozen = feedback >= 1.0f;
    feedbackSquared = feedback * feedback;

    // While the reverb is frozen the picture holds still, but is still redrawn.
    const auto step = tickPending && !frozen;
    if (step)
    {
        arcOscillator.advance();
        arcRotation = arcOscillator.phase * pi;
    }

    paintVariationRing(g, step);
    paintFeedbackArcs(g);
    paintCombTimeDisc(g);

    tickPending = false;
}

void BrackwindEditor::paintVariationRing(juce::Graphics& g, bool step)
{
    g.setColour(CustomColors::overlayColour(variationValue, dryWetValue));

    const auto innerRadius = 60.0f * (combTimeNorm + 0.01f);
    const auto diameter = 10.0f * combTimeNorm + 4.05f;
    const auto outerRadius = innerRadius + 60.0f * variationValue;
    const auto spread = variationValue / 12.0f;

    // Circle i lies a share i × spread of the way out: at variation 0 all share one
    // ring, and they fan out as variation grows.
    auto share = 0.0f;
    for (auto& oscillator : ringOscillators)
    {
        if (step)
            oscillator.advance();
        const auto angle = 2.0f * pi * oscillator.phase;
        const auto radius = innerRadius + share * (outerRadius - innerRadius);
        share += spread;
        const auto cx = ringCentreX + radius * std::cos(angle);
        const auto cy = ringCentreY + radius * std::sin(angle);
        g.drawEllipse(cx - diameter / 2.0f, cy - diameter / 2.0f, diameter, diameter, 2.0f);
    }
}

void BrackwindEditor::paintFeedbackArcs(juce::Graphics& g)
{
    const auto sweep = 0.08f + 0.92f * feedbackSquared;
    g.setColour(CustomColors::overlayColour(feedbackSquared, dryWetValue));

    // Two opposite arcs: the pair looks the same after half a turn, so the rotation's
    // jump from pi back to 0 cannot be seen.
    juce::Path arcs;
    arcs.addCentredArc(arcCentreX, arcCentreY, 50.0f, 50.0f, arcRotation, 0.0f, sweep * pi, true);
    arcs.addCentredArc(arcCentreX, arcCentreY, 50.0f, 50.0f, arcRotation + pi, 0.0f, sweep * pi, true);

    // The heads shrink to nothing as the arcs close into a circle.
    const auto headScale = std::pow(1.0f - sweep, 0.3f);
    const juce::PathStrokeType stroke(2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    stroke.createStrokeWithArrowheads(arcs, arcs, 0.0f, 0.0f, 6.0f * headScale, 10.0f * headScale, {}, 1.0f);

    // Stroking the outline rather than filling it draws each arrow as a hollow shape.
    g.strokePath(arcs, stroke);
}

void BrackwindEditor::paintCombTimeDisc(juce::Graphics& g)
{
    const auto extent = 1.3f * (combTimeNorm + 0.1f);
    const auto diameter = 125.0f * extent;

    juce::Path disc;
    disc.addEllipse(discCentreX - diameter / 2.0f, discCentreY - diameter / 2.0f, diameter, diameter);
    g.setColour(CustomColors::overlayColour(extent, dryWetValue));

    // Long comb times grow the disc past its panel: cut it to the panel's outline.
    // This is the last thing drawn, so the narrowed clip touches nothing else.
    juce::Path panel;
    panel.addRoundedRectangle(155.0f, 65.0f, 125.0f, 125.0f, 5.0f);
    g.reduceClipRegion(panel);
    g.fillPath(disc);
}
