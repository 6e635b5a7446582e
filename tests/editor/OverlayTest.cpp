#include "CustomColors.h"
#include "EditorTestSupport.h"
#include "ParameterLayout.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using editortest::clearOfPattern;
using editortest::pixelIs;
using editortest::render;
using editortest::setParameter;

namespace
{
constexpr double pi = 3.14159265358979323846;

struct OscillatorCase
{
    float phase, rate, frequency;
    float expected;
};

TEST(Oscillator, StepsByFrequencyOverRateAndWrapsOnlyAboveOne)
{
    const OscillatorCase cases[] = {
        { 0.0f, 60.0f, 0.15f, 0.0025f },     // a ring circle's step
        { 0.0f, 60.0f, 0.2f, 0.2f / 60.0f }, // the arcs' step
        { 0.999f, 60.0f, 0.15f, 0.0015f },   // past one: wraps
        { 0.5f, 1.0f, 0.5f, 1.0f },          // landing on one exactly: stays
        { 1.0f, 1.0f, 0.5f, 0.5f },          // and wraps on the next step
        { 0.75f, 1.0f, 1.0f, 0.75f },        // a whole turn wraps once
    };
    for (const auto& c : cases)
    {
        Oscillator oscillator{ c.phase, c.rate, c.frequency };
        oscillator.advance();
        EXPECT_NEAR(oscillator.phase, c.expected, 1.0e-6)
            << "from " << c.phase << " by " << c.frequency << "/" << c.rate;
    }
}

TEST(Oscillator, RingCircleOrbitsOnceInFourHundredSteps)
{
    Oscillator oscillator{ 0.25f, 60.0f, 0.15f };
    for (int i = 0; i < 400; ++i)
    {
        oscillator.advance();
        ASSERT_GE(oscillator.phase, 0.0f);
        ASSERT_LE(oscillator.phase, 1.0f);
    }
    EXPECT_NEAR(oscillator.phase, 0.25f, 1.0e-4);
}

constexpr int ringStartTwelfths[12] = { 6, 0, 7, 11, 5, 1, 9, 3, 2, 10, 8, 4 };

// Checks the animation stands the given number of steps after its start.
void expectSteps(const BrackwindEditor& editor, int steps)
{
    for (size_t i = 0; i < 12; ++i)
    {
        const auto expected = std::fmod(ringStartTwelfths[i] / 12.0 + steps * 0.0025, 1.0);
        EXPECT_NEAR(editor.getRingOscillators()[i].phase, expected, 1.0e-5) << "ring circle " << i;
    }
    const auto arcPhase = steps * 0.2 / 60.0;
    EXPECT_NEAR(editor.getArcOscillator().phase, arcPhase, 1.0e-5);
    EXPECT_NEAR(editor.getArcRotation(), arcPhase * pi, 1.0e-5);
}

TEST(Overlay, StartsFromShuffledTwelfthsWithEveryOscillatorAtItsSpeed)
{
    BrackwindAudioProcessor processor;
    BrackwindEditor editor(processor);
    expectSteps(editor, 0);
    for (const auto& oscillator : editor.getRingOscillators())
    {
        EXPECT_EQ(oscillator.rate, 60.0f);
        EXPECT_EQ(oscillator.frequency, 0.15f);
    }
    EXPECT_EQ(editor.getArcOscillator().rate, 60.0f);
    EXPECT_EQ(editor.getArcOscillator().frequency, 0.2f);
}

struct TickCase
{
    std::string events; // T: a timer tick, P: a paint
    int steps;
};

TEST(Overlay, TakesOneStepPerTickHoweverManyPaintsComeBetween)
{
    const TickCase cases[] = {
        { "", 0 },      { "T", 0 },    // a tick alone moves nothing
        { "P", 1 },                    // a new editor steps at its first paint
        { "PPP", 1 },   { "TTTP", 1 }, // ticks before a paint are absorbed into one step
        { "PTTTP", 2 }, { "PTPPTP", 3 }, { "PTPTPTP", 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("events " + c.events);
        BrackwindAudioProcessor processor;
        BrackwindEditor editor(processor);
        for (const auto event : c.events)
        {
            if (event == 'T')
                editor.timerCallback();
            else
                render(editor);
        }
        expectSteps(editor, c.steps);
    }
}

bool sameImage(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

TEST(Overlay, RepaintsBetweenTicksDrawTheSameFrameAndATickMovesIt)
{
    BrackwindAudioProcessor processor;
    BrackwindEditor editor(processor);
    const auto first = render(editor);
    EXPECT_TRUE(sameImage(first, render(editor)));
    editor.timerCallback();
    EXPECT_FALSE(sameImage(first, render(editor)));
}

TEST(Overlay, HoldsStillWhileFeedbackIsAtItsMaximumAndResumesWhereItStopped)
{
    BrackwindAudioProcessor processor;
    BrackwindEditor editor(processor);
    render(editor);
    editor.timerCallback();
    render(editor);
    expectSteps(editor, 2);

    setParameter(processor, ParameterIds::feedback, 1.0f);
    editor.timerCallback();
    const auto frozen = render(editor);
    for (int i = 0; i < 3; ++i)
    {
        editor.timerCallback();
        EXPECT_TRUE(sameImage(frozen, render(editor)));
    }
    expectSteps(editor, 2);

    // The frozen paints used up their ticks: thawing alone moves nothing...
    setParameter(processor, ParameterIds::feedback, 0.99f);
    render(editor);
    expectSteps(editor, 2);
    // ...and the next tick carries on from where it stopped.
    editor.timerCallback();
    render(editor);
    expectSteps(editor, 3);
}

TEST(Overlay, EditorOpenedFrozenDoesNotMove)
{
    BrackwindAudioProcessor processor;
    setParameter(processor, ParameterIds::feedback, 1.0f);
    BrackwindEditor editor(processor);
    for (int i = 0; i < 3; ++i)
    {
        render(editor);
        editor.timerCallback();
    }
    expectSteps(editor, 0);
}

// Pixels of the rendered editor.

struct Setting
{
    const char* id;
    float value;
};

juce::Image renderEditor(const std::vector<Setting>& settings)
{
    BrackwindAudioProcessor processor;
    for (const auto& s : settings)
        setParameter(processor, s.id, s.value);
    BrackwindEditor editor(processor);
    return render(editor);
}

TEST(OverlayPixels, GroundPanelsAndRimsKeepTheirColoursAroundTheFigures)
{
    const auto image = renderEditor({});

    // Bare ground: margins and gaps between the panels, where no figure reaches.
    const juce::Rectangle<int> groundAreas[] = {
        { 0, 70, 18, 430 },  { 282, 70, 18, 430 }, { 147, 66, 7, 124 },   { 20, 192, 260, 6 },
        { 20, 242, 260, 6 }, { 0, 503, 130, 57 },  { 170, 503, 130, 57 },
    };
    int groundChecked = 0;
    for (const auto& area : groundAreas)
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (clearOfPattern(x, y))
                {
                    ASSERT_TRUE(pixelIs(image, x, y, CustomColors::dark_green, 0));
                    ++groundChecked;
                }
    EXPECT_GT(groundChecked, 1000);

    // Panel corners, clear of the arcs, the disc and the ring.
    const juce::Rectangle<int> panelPatches[] = {
        { 24, 69, 12, 12 },   { 130, 176, 12, 12 }, { 159, 69, 12, 12 },
        { 265, 176, 12, 12 }, { 24, 254, 30, 30 },  { 246, 466, 30, 30 },
    };
    for (const auto& patch : panelPatches)
        for (int y = patch.getY(); y < patch.getBottom(); ++y)
            for (int x = patch.getX(); x < patch.getRight(); ++x)
                ASSERT_TRUE(pixelIs(image, x, y, CustomColors::light_green, 0));

    // The dry/wet strip is dark green behind its pill.
    EXPECT_TRUE(pixelIs(image, 100, 220, CustomColors::dark_green, 0));

    // Rims: the ground darkened by translucent black.
    int rimsChecked = 0;
    for (const auto x : { 19, 145, 154, 280 })
        for (int y = 72; y <= 183; ++y)
            if (clearOfPattern(x, y))
            {
                EXPECT_TRUE(pixelIs(image, x, y, editortest::rimColour()));
                ++rimsChecked;
            }
    EXPECT_GT(rimsChecked, 50);
}

struct PillCase
{
    float dryWet;
    juce::Colour colour;
    std::vector<juce::Point<int>> inside;
    std::vector<juce::Point<int>> outside; // on the strip
};

TEST(OverlayPixels, DryWetPillSitsAndTintsByItsValue)
{
    using namespace CustomColors;
    // The slider lies at (25, 205): its pill's centre is at (30 + 0.9 × 265 × p, 220).
    const PillCase cases[] = {
        { 0.0f, light_green, { { 30, 220 }, { 30, 208 }, { 30, 232 } }, { { 38, 220 }, { 149, 220 } } },
        { 0.5f,
          orange.interpolatedWith(red, 0.51f),
          { { 149, 220 }, { 137, 220 }, { 161, 220 } },
          { { 149, 209 }, { 149, 231 }, { 30, 220 } } },
        { 1.0f, pink, { { 268, 220 }, { 268, 208 }, { 268, 232 } }, { { 277, 220 }, { 259, 220 }, { 149, 220 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "dry_wet " << c.dryWet);
        const auto image = renderEditor({ { ParameterIds::dryWet, c.dryWet } });
        for (const auto& p : c.inside)
            EXPECT_TRUE(pixelIs(image, p.x, p.y, c.colour));
        for (const auto& p : c.outside)
            EXPECT_TRUE(pixelIs(image, p.x, p.y, dark_green, 0));
    }
}

TEST(OverlayPixels, DiscTakesItsColourFromCombTimeAndIsCutToItsPanel)
{
    using namespace CustomColors;
    // Default comb_time 1: e = 1.3 × (1 / 3.9 + 0.1), a disc about 58 across.
    const auto defaults = renderEditor({});
    const auto e = 1.3f * (1.0f / 3.9f + 0.1f);
    EXPECT_TRUE(pixelIs(defaults, 217, 127, overlayColour(e, 1.0f)));
    EXPECT_TRUE(pixelIs(defaults, 217, 150, overlayColour(e, 1.0f)));
    EXPECT_TRUE(pixelIs(defaults, 217, 162, light_green, 0));
    EXPECT_TRUE(pixelIs(defaults, 180, 127, light_green, 0));

    // At its maximum the disc (178.75 across) would reach x 128: it fills its panel
    // and stops at the panel's rounded outline.
    const auto longest = renderEditor({ { ParameterIds::combTime, 3.9f } });
    for (const auto& p :
         std::vector<juce::Point<int>>{ { 157, 100 }, { 278, 100 }, { 217, 67 }, { 217, 187 }, { 158, 68 } })
        EXPECT_TRUE(pixelIs(longest, p.x, p.y, pink));
    for (int y = 72; y <= 183; ++y)
    {
        EXPECT_TRUE(pixelIs(longest, 140, y, light_green, 0)); // the feedback panel beside it
        if (clearOfPattern(150, y))
        {
            EXPECT_TRUE(pixelIs(longest, 150, y, dark_green, 0)); // the gap between the panels
        }
        if (clearOfPattern(154, y))
        {
            EXPECT_TRUE(pixelIs(longest, 154, y, editortest::rimColour())); // its own rim
        }
    }
    // Outside the rounded corner the panel's rim shows, not the disc.
    EXPECT_GT(editortest::channelDistance(longest.getPixelAt(155, 65), pink), 60);
}

// Colours seen inside a panel (away from its rim), and how far each is from the
// blend between the panel's light green and the given figure colour.
struct PanelColours
{
    float worstDistanceFromBlend = 0.0f;
    int pixelsNearFigureColour = 0;
    int figurePixels = 0;
};

PanelColours inspectPanel(const juce::Image& image, juce::Rectangle<int> panel, juce::Colour figure)
{
    PanelColours result;
    const auto inner = panel.reduced(3);
    for (int y = inner.getY(); y < inner.getBottom(); ++y)
        for (int x = inner.getX(); x < inner.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            result.worstDistanceFromBlend = std::max(
                result.worstDistanceFromBlend, editortest::distanceFromBlend(c, CustomColors::light_green, figure));
            result.pixelsNearFigureColour += editortest::channelDistance(c, figure) <= 2 ? 1 : 0;
            result.figurePixels += c != CustomColors::light_green ? 1 : 0;
        }
    return result;
}

const juce::Rectangle<int> feedbackPanel(20, 65, 125, 125);
const juce::Rectangle<int> combTimePanel(155, 65, 125, 125);
const juce::Rectangle<int> variationPanel(20, 250, 260, 250);

struct FigureCase
{
    std::vector<Setting> settings;
    juce::Rectangle<int> panel;
    juce::Colour colour;
};

TEST(OverlayPixels, EachFigureIsDrawnInItsValuesColour)
{
    using namespace CustomColors;
    const FigureCase cases[] = {
        { { { ParameterIds::variation, 0.0f } }, variationPanel, orange },
        { { { ParameterIds::variation, 0.5f } }, variationPanel, red },
        { { { ParameterIds::variation, 1.0f }, { ParameterIds::combTime, 3.9f } }, variationPanel, pink },
        { { { ParameterIds::feedback, 0.0f } }, feedbackPanel, orange },
        { { { ParameterIds::feedback, 1.0f } }, feedbackPanel, pink },
        { { { ParameterIds::combTime, 0.01f } }, combTimePanel, overlayColour(1.3f * (0.01f / 3.9f + 0.1f), 1.0f) },
        // Fully dry, every figure is dark green whatever its value.
        { { { ParameterIds::dryWet, 0.0f }, { ParameterIds::variation, 1.0f }, { ParameterIds::combTime, 3.9f } },
          variationPanel,
          dark_green },
        { { { ParameterIds::dryWet, 0.0f }, { ParameterIds::feedback, 1.0f } }, feedbackPanel, dark_green },
        { { { ParameterIds::dryWet, 0.0f }, { ParameterIds::feedback, 0.0f } }, feedbackPanel, dark_green },
        { { { ParameterIds::dryWet, 0.0f }, { ParameterIds::combTime, 3.9f } }, combTimePanel, dark_green },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "figure colour " << c.colour.toDisplayString(true));
        const auto colours = inspectPanel(renderEditor(c.settings), c.panel, c.colour);
        EXPECT_LE(colours.worstDistanceFromBlend, 3.0f) << "a pixel is neither panel, figure nor a blend of both";
        EXPECT_GT(colours.pixelsNearFigureColour, 0) << "no pixel shows the figure's own colour";
        EXPECT_GT(colours.figurePixels, 30);
    }
}

// Whether the arc colour covers the point at radius 50 around the arcs' centre, at the
// given angle (clockwise from the top).
bool arcCovers(const juce::Image& image, double angle, juce::Colour colour)
{
    const auto x = static_cast<int>(std::floor(83.0 + 50.0 * std::sin(angle)));
    const auto y = static_cast<int>(std::floor(128.0 - 50.0 * std::cos(angle)));
    return editortest::channelDistance(image.getPixelAt(x, y), colour) <= 2;
}

TEST(OverlayPixels, ArcsCloseIntoACircleAtFullFeedback)
{
    const auto closed = renderEditor({ { ParameterIds::feedback, 1.0f } });
    const auto open = renderEditor({ { ParameterIds::feedback, 0.7071f } }); // feedback² one half: red arcs
    int openCovered = 0;
    for (int i = 0; i < 72; ++i)
    {
        const auto angle = 2.0 * pi * i / 72.0;
        EXPECT_TRUE(arcCovers(closed, angle, CustomColors::pink)) << "gap at " << i * 5 << " degrees";
        openCovered += arcCovers(open, angle, CustomColors::red) ? 1 : 0;
    }
    // Two arcs of 0.08 + 0.92 × 0.5 = 0.54 half-turns each cover about 54 % of the circle.
    EXPECT_GT(openCovered, 30);
    EXPECT_LT(openCovered, 48);
}
} // namespace
