#include "CustomColors.h"

namespace CustomColors
{
// Defined in one place and in this order: custom_colors is built from the colours
// above it during the same static initialisation.
const juce::Colour black = juce::Colour::fromString("88000000");
const juce::Colour pink = juce::Colour::fromString("FFEE3AAD");
const juce::Colour red = juce::Colour::fromString("FFE2475B");
const juce::Colour orange = juce::Colour::fromString("FFEF8358");
const juce::Colour light_green = juce::Colour::fromString("FF46B26C");
const juce::Colour dark_green = juce::Colour::fromString("FF335C57");

const std::vector<juce::Colour> custom_colors{ dark_green, light_green, orange, red, pink };

juce::Colour overlayColour(float value, float dryWet)
{
    const auto& c = custom_colors;
    const auto ramp =
        value < 0.5f ? c[2].interpolatedWith(c[3], 2.0f * value) : c[3].interpolatedWith(c[4], 2.0f * (value - 0.5f));
    return c[0].interpolatedWith(ramp, dryWet);
}
} // namespace CustomColors
