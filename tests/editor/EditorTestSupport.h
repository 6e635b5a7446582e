#pragma once

#include "../support/BackgroundPattern.h"
#include "CustomColors.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Helpers shared by the editor tests: offscreen rendering, colour comparison and
// knowledge of where the background's random line pattern can reach (BackgroundPattern.h).
namespace editortest
{
// The component and its children as the framework paints them, at scale 1.
inline juce::Image render(juce::Component& component)
{
    return component.createComponentSnapshot(component.getLocalBounds(), true, 1.0f);
}

inline juce::String describe(juce::Colour c)
{
    return c.toDisplayString(true);
}

// Largest difference over the four channels.
inline int channelDistance(juce::Colour a, juce::Colour b)
{
    return std::max({ std::abs(a.getAlpha() - b.getAlpha()), std::abs(a.getRed() - b.getRed()),
                      std::abs(a.getGreen() - b.getGreen()), std::abs(a.getBlue() - b.getBlue()) });
}

// Rendering rounds blends to 8 bits, so allow a unit or two per channel.
inline testing::AssertionResult coloursMatch(juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    if (channelDistance(actual, expected) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << describe(actual) << ", expected " << describe(expected);
}

inline testing::AssertionResult pixelIs(const juce::Image& image, int x, int y, juce::Colour expected,
                                        int tolerance = 2)
{
    auto result = coloursMatch(image.getPixelAt(x, y), expected, tolerance);
    if (!result)
        result << " at (" << x << ", " << y << ")";
    return result;
}

using backgroundPattern::clearOfPattern;

// The ground seen through a translucent rim.
inline juce::Colour rimColour()
{
    return CustomColors::dark_green.overlaidWith(CustomColors::black);
}

inline void setParameter(BrackwindAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.treeState.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

inline float parameterValue(BrackwindAudioProcessor& processor, const char* id)
{
    return processor.treeState.getRawParameterValue(id)->load();
}

// Distance of colour c from the blend line between a and b, in 8-bit units.
inline float distanceFromBlend(juce::Colour c, juce::Colour a, juce::Colour b)
{
    const float ca[] = { a.getFloatRed(), a.getFloatGreen(), a.getFloatBlue() };
    const float cb[] = { b.getFloatRed(), b.getFloatGreen(), b.getFloatBlue() };
    const float cc[] = { c.getFloatRed(), c.getFloatGreen(), c.getFloatBlue() };
    float dot = 0.0f, lengthSquared = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        dot += (cc[i] - ca[i]) * (cb[i] - ca[i]);
        lengthSquared += (cb[i] - ca[i]) * (cb[i] - ca[i]);
    }
    const auto t = lengthSquared > 0.0f ? std::clamp(dot / lengthSquared, 0.0f, 1.0f) : 0.0f;
    float distanceSquared = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const auto d = cc[i] - (ca[i] + t * (cb[i] - ca[i]));
        distanceSquared += d * d;
    }
    return std::sqrt(distanceSquared) * 255.0f;
}
} // namespace editortest
