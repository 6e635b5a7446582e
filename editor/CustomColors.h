#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The plug-in's palette. Everything the editor draws takes its colours from here.
namespace CustomColors
{
extern const juce::Colour black; // translucent: darkens what lies under it
extern const juce::Colour pink;
extern const juce::Colour red;
extern const juce::Colour orange;
extern const juce::Colour light_green;
extern const juce::Colour dark_green;

// Index 0 is the base fill; 1 to 4 are the dry/wet bar's ramp, 2 to 4 the overlay's.
extern const std::vector<juce::Colour> custom_colors;

// Maps value through the warm ramp (orange, red at 0.5, pink at 1 and above) and
// blends the result into dark green by dryWet, so a fully dry setting looks muted.
juce::Colour overlayColour(float value, float dryWet);
} // namespace CustomColors
