#include "BackgroundComponent.h"

#include "CustomColors.h"

#include <BinaryData.h>

#include <limits>
#include <random>

namespace
{
// One segment per 10 × 10 cell, walked column by column: either the cell's top edge
// (drawn right to left) or its top-left to bottom-right diagonal.
juce::Path makeLinePattern(int width, int height)
{
    juce::Path pattern;
    std::random_device entropy;
    std::mt19937 generator(entropy());

    for (int x = 0; x < width; x += 10)
    {
        for (int y = 0; y < height; y += 10)
        {
            const auto r = std::generate_canonical<double, std::numeric_limits<double>::digits>(generator);
            const auto left = static_cast<float>(x);
            const auto top = static_cast<float>(y);
            if (r > 0.5)
            {
                pattern.startNewSubPath(left + 10.0f, top);
                pattern.lineTo(left, top);
            }
            else
            {
                pattern.startNewSubPath(left, top);
                pattern.lineTo(left + 10.0f, top + 10.0f);
            }
        }
    }
    return pattern;
}

struct Panel
{
    juce::Colour colour;
    juce::Rectangle<float> area;
};
} // namespace

BackgroundComponent::~BackgroundComponent() = default;

void BackgroundComponent::paint(juce::Graphics& g)
{
    const auto width = getParentWidth();
    const auto height = getParentHeight();

    g.fillAll(CustomColors::custom_colors[0]);

    g.setColour(CustomColors::black);
    g.strokePath(makeLinePattern(width, height),
                 juce::PathStrokeType(0.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    // Each panel sits on a translucent rectangle one pixel larger, which leaves a dark
    // rim; both top rims go down before either top panel.
    const Panel panels[] = {
        { CustomColors::black, { 19.0f, 64.0f, 127.0f, 127.0f } },
        { CustomColors::black, { 154.0f, 64.0f, 127.0f, 127.0f } },
        { CustomColors::light_green, { 20.0f, 65.0f, 125.0f, 125.0f } },
        { CustomColors::light_green, { 155.0f, 65.0f, 125.0f, 125.0f } },
        { CustomColors::black, { 19.0f, 199.0f, 262.0f, 42.0f } },
        { CustomColors::dark_green, { 20.0f, 200.0f, 260.0f, 40.0f } },
        { CustomColors::black, { 19.0f, 249.0f, 262.0f, 252.0f } },
        { CustomColors::light_green, { 20.0f, 250.0f, 260.0f, 250.0f } },
    };
    for (const auto& panel : panels)
    {
        g.setColour(panel.colour);
        g.fillRoundedRectangle(panel.area, 5.0f);
    }

    // Where Times New Roman is missing (most Linux systems), the framework would
    // substitute its default sans face; the metric-compatible serifs keep the title's
    // designed look and width.
    g.setColour(CustomColors::pink);
    g.setFont(juce::Font(juce::FontOptions("Times New Roman", "Italic", 60.0f)
                             .withFallbacks({ "Liberation Serif", "Tinos", "Nimbus Roman" })));
    g.drawFittedText("Brackwind", juce::Rectangle<int>(0, -10, 300, 80), juce::Justification::centred, 1);

    if (auto logo = juce::Drawable::createFromImageData(BinaryData::logo_svg, BinaryData::logo_svgSize))
    {
        logo->setTransformToFit({ 132.0f, static_cast<float>(height - 45), 36.0f, 36.0f },
                                juce::RectanglePlacement::centred);
        logo->draw(g, 1.0f);
    }
}
