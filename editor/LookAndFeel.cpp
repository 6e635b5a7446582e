#include "LookAndFeel.h"

#include "CustomColors.h"

namespace
{
// The ramp light green → orange → red → pink in three thirds. The proportion is
// compared in double precision; whatever matches no third (NaN) is drawn pink.
juce::Colour dryWetColour(float sliderPos)
{
    const auto& c = CustomColors::custom_colors;
    const double p = sliderPos;
    if (p < 0.33)
        return c[1].interpolatedWith(c[2], static_cast<float>(3.0 * p));
    if (p > 0.33 && p < 0.66)
        return c[2].interpolatedWith(c[3], 3.0f * static_cast<float>(p - 0.33));
    if (p > 0.66)
        return c[3].interpolatedWith(c[4], 3.0f * static_cast<float>(p - 0.66));
    return c[4];
}
} // namespace

DryWetLookAndFeel::~DryWetLookAndFeel() = default;

void DryWetLookAndFeel::drawRotarySlider(juce::Graphics& g, int, int, int width, int height, float sliderPos, float,
                                         float, juce::Slider&)
{
    g.setColour(dryWetColour(sliderPos));

    // An upright pill centred on the origin, so that rotating it turns it in place.
    juce::Path pill;
    pill.addRoundedRectangle(-5.0f, static_cast<float>((10 - height) / 2), 10.0f, static_cast<float>(height - 10), 5.0f,
                             5.0f, true, true, true, true);

    // 3.14 rather than pi: at the top of the range the pill stops a hair short of a
    // half turn, which is the look the design was drawn with.
    const auto angle = static_cast<float>(static_cast<double>(sliderPos) * 3.14);
    const auto travel = static_cast<float>(width) * sliderPos;
    const auto tx = static_cast<float>(static_cast<double>(travel) * 0.9 + 5.0);
    const auto ty = static_cast<float>(static_cast<double>(height) * 0.5 - 5.0);
    pill.applyTransform(juce::AffineTransform::rotation(angle).translated(tx, ty));

    g.fillPath(pill);
}

EmptyKnob::~EmptyKnob() = default;

void EmptyKnob::drawRotarySlider(juce::Graphics&, int, int, int, int, float, float, float, juce::Slider&) {}
