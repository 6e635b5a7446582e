/*
 * Tests for the editor's palette and drawing. They pin each palette colour's ARGB value and the
 * order of the custom colour list. They check how overlayColour maps a value and a dry/wet mix to
 * a colour, where DryWetLookAndFeel draws its pill and in what colour, and that EmptyKnob paints
 * nothing. Each table-driven test loops over its cases and streams the case into the failure
 * message. The drawing tests paint into cleared images, so any pixel with nonzero alpha was
 * painted by the look under test.
 */
#include "CustomColors.h"
#include "EditorTestSupport.h"
#include "LookAndFeel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using editortest::coloursMatch;
using editortest::pixelIs;

namespace
{
// One row of the ARGB table: the name only labels a failure.
struct NamedColour
{
    const char* name;
    juce::Colour colour;
    std::uint32_t argb;
};

TEST(Palette, ColoursHoldTheirArgbValues)
{
    // Each expected value packs alpha in the top byte, then red, green and blue.
    const NamedColour cases[] = {
        { "black", CustomColors::black, 0x88000000 },
        { "pink", CustomColors::pink, 0xFFEE3AAD },
        { "red", CustomColors::red, 0xFFE2475B },
        { "orange", CustomColors::orange, 0xFFEF8358 },
        { "light_green", CustomColors::light_green, 0xFF46B26C },
        { "dark_green", CustomColors::dark_green, 0xFF335C57 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.colour.getARGB(), c.argb) << c.name;
}

TEST(Palette, ListRunsFromTheBaseFillThroughTheRampWithoutBlack)
{
    const std::vector<juce::Colour> expected{ CustomColors::dark_green, CustomColors::light_green, CustomColors::orange,
                                              CustomColors::red, CustomColors::pink };
    // Vector equality checks order as well as membership: dark_green first, then light green
    // through pink.
    EXPECT_EQ(CustomColors::custom_colors, expected);
    EXPECT_EQ(std::count(CustomColors::custom_colors.begin(), CustomColors::custom_colors.end(), CustomColors::black),
              0);
}

struct OverlayCase
{
    float value;
    float dryWet;
    juce::Colour expected;
};

TEST(Palette, OverlayColourRunsThroughTheWarmRampAndFadesToDarkGreenWhenDry)
{
    using namespace CustomColors;
    // With dry/wet 1 the value picks a colour on orange → red → pink, and out-of-range values are
    // clamped: 1.43 stays pink and -0.2 stays orange. With dry/wet 0 every value gives dark_green.
    // In between, dry/wet is the blend fraction from dark_green toward that colour, so (0.5, 0.5)
    // lands half-way to red.
    const OverlayCase cases[] = {
        { 0.0f, 1.0f, orange },
        { 0.25f, 1.0f, orange.interpolatedWith(red, 0.5f) },
        { 0.5f, 1.0f, red },
        { 0.75f, 1.0f, red.interpolatedWith(pink, 0.5f) },
        { 1.0f, 1.0f, pink },
        { 1.43f, 1.0f, pink }, // the comb-time disc's largest value
        { -0.2f, 1.0f, orange },
        { 0.0f, 0.0f, dark_green },
        { 0.5f, 0.0f, dark_green },
        { 1.43f, 0.0f, dark_green },
        { 0.5f, 0.5f, dark_green.interpolatedWith(red, 0.5f) },
        { 1.0f, 0.25f, dark_green.interpolatedWith(pink, 0.25f) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(overlayColour(c.value, c.dryWet), c.expected) << "value " << c.value << ", dry/wet " << c.dryWet;

    // Half-way from orange (239, 131, 88) to red (226, 71, 91), worked out by hand.
    EXPECT_TRUE(coloursMatch(overlayColour(0.25f, 1.0f), juce::Colour(232, 101, 89), 1));
}

// Draws the dry/wet look as the editor's 265 × 40 slider would show it.
juce::Image drawDryWet(float proportion)
{
    // The final true clears the image to transparent, so the outside checks can expect alpha 0.
    juce::Image image(juce::Image::ARGB, 265, 40, true);
    juce::Graphics g(image);
    DryWetLookAndFeel look;
    juce::Slider slider;
    // The slider is never shown; only the proportion changes between calls.
    look.drawRotarySlider(g, 0, 0, 265, 40, proportion, 0.0f, 1.0f, slider);
    return image;
}

struct PillCase
{
    float proportion;
    juce::Colour colour;
    std::vector<juce::Point<int>> inside;
    std::vector<juce::Point<int>> outside;
};

TEST(DryWetLookAndFeel, PillSlidesTumblesAndChangesColourAlongTheRange)
{
    using namespace CustomColors;
    // Inside points must be exactly the case's colour, and outside points fully transparent. The
    // colour at 0.25 is 75% from light green (70, 178, 108) toward orange (239, 131, 88): 70 +
    // 0.75 × 169 ≈ 197, 178 − 0.75 × 47 ≈ 143, 108 − 0.75 × 20 = 93.
    const PillCase cases[] = {
        // Upright, centred on (5, 15): x 0..10, y 0..30.
        { 0.0f, light_green, { { 5, 15 }, { 5, 2 }, { 5, 27 } }, { { 15, 15 }, { 5, 35 }, { 120, 15 } } },
        { 0.25f, light_green.interpolatedWith(orange, 0.75f), { { 64, 15 } }, { { 5, 15 }, { 124, 15 } } },
        // Lying flat, centred on (124.25, 15): x 109.25..139.25, y 10..20.
        { 0.5f,
          orange.interpolatedWith(red, 0.51f),
          { { 124, 15 }, { 112, 15 }, { 136, 15 } },
          { { 124, 5 }, { 124, 25 }, { 5, 15 } } },
        { 0.75f, red.interpolatedWith(pink, 0.27f), { { 183, 15 } }, { { 124, 15 }, { 243, 15 } } },
        // Upright again, centred on (243.5, 15).
        { 1.0f, pink, { { 243, 15 }, { 243, 3 }, { 243, 27 } }, { { 252, 15 }, { 233, 15 }, { 124, 15 } } },
    };
    for (const auto& c : cases)
    {
        // Tags every failure in this iteration with its proportion.
        SCOPED_TRACE(testing::Message() << "proportion " << c.proportion);
        const auto image = drawDryWet(c.proportion);
        for (const auto& p : c.inside)
            EXPECT_TRUE(pixelIs(image, p.x, p.y, c.colour));
        for (const auto& p : c.outside)
            EXPECT_EQ(image.getPixelAt(p.x, p.y).getAlpha(), 0) << "at (" << p.x << ", " << p.y << ")";
    }

    // Hand-worked: three quarters of the way from light green (70, 178, 108) to orange (239, 131, 88).
    EXPECT_TRUE(pixelIs(drawDryWet(0.25f), 64, 15, juce::Colour(197, 143, 93)));
}

TEST(DryWetLookAndFeel, PillIsTenWideAndTenShorterThanTheSlider)
{
    const auto image = drawDryWet(0.0f);
    // The sentinels start inverted, so the first painted pixel sets all four edges.
    int left = 265, right = -1, top = 40, bottom = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 265; ++x)
            if (image.getPixelAt(x, y).getAlpha() > 0)
            {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // At proportion 0 the pill spans x 0..9 and y 0..29: ten wide and thirty tall, which is ten
    // short of the 40-pixel height.
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 9);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(bottom, 29);
}

TEST(EmptyKnob, DrawsNothingAtAnyValue)
{
    EmptyKnob look;
    // With no text box, only the look's own drawing could put pixels in the render.
    juce::Slider slider(juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setLookAndFeel(&look);
    slider.setBounds(0, 0, 125, 125);
    for (const auto value : { 0.0, 3.0, 10.0 })
    {
        slider.setValue(value);
        const auto image = editortest::render(slider);
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_EQ(image.getPixelAt(x, y).getAlpha(), 0)
                    << "value " << value << " at (" << x << ", " << y << ")";
    }
    // Detaches the local look so the slider no longer refers to it.
    slider.setLookAndFeel(nullptr);
}
} // namespace
