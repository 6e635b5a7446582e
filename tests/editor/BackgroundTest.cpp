#include "BackgroundComponent.h"
#include "CustomColors.h"
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using editortest::channelDistance;

namespace
{
// The background as the editor holds it: a child filling a parent of the given size.
juce::Image renderBackground(int width, int height)
{
    juce::Component parent;
    BackgroundComponent background;
    parent.setSize(width, height);
    parent.addAndMakeVisible(background);
    background.setBounds(parent.getLocalBounds());
    return editortest::render(background);
}

struct Panel
{
    juce::Rectangle<int> area;
    juce::Colour colour;
};

// A function rather than a table: the palette belongs to another file's static
// initialisation.
std::vector<Panel> panels()
{
    return {
        { { 20, 65, 125, 125 }, CustomColors::light_green },
        { { 155, 65, 125, 125 }, CustomColors::light_green },
        { { 20, 200, 260, 40 }, CustomColors::dark_green },
        { { 20, 250, 260, 250 }, CustomColors::light_green },
    };
}

// The pixels of an image that hold exactly the given colour, within an area.
std::vector<juce::Point<int>> pixelsOfColour(const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
{
    std::vector<juce::Point<int>> found;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt(x, y) == colour)
                found.push_back({ x, y });
    return found;
}

juce::Rectangle<int> boundsOf(const std::vector<juce::Point<int>>& points)
{
    juce::Rectangle<int> bounds(points.front(), points.front());
    for (const auto& p : points)
        bounds = bounds.getUnion(juce::Rectangle<int>(p.x, p.y, 1, 1));
    return bounds;
}

enum class Mark
{
    none,
    horizontal,
    diagonal,
    several,
};

bool darkened(const juce::Image& image, int x, int y)
{
    return channelDistance(image.getPixelAt(x, y), CustomColors::dark_green) > 3;
}

// Which segment a cell of the walk holds, read from pixels that only that segment can
// reach. Any mark of a segment the pattern must never draw (the other diagonal, a
// vertical) counts as several.
Mark markOfCell(const juce::Image& image, int x0, int y0)
{
    const auto horizontal = darkened(image, x0 + 5, y0);
    const auto diagonal = darkened(image, x0 + 2, y0 + 2) && darkened(image, x0 + 7, y0 + 7);
    const auto forbidden =
        darkened(image, x0 + 7, y0 + 2) || darkened(image, x0 + 2, y0 + 7) || darkened(image, x0, y0 + 5);
    if (forbidden || (horizontal && diagonal))
        return Mark::several;
    return horizontal ? Mark::horizontal : diagonal ? Mark::diagonal : Mark::none;
}

// Cells of the 300 × 560 walk whose sampled pixels lie on bare ground: the side
// columns and the bottom rows, away from the panels, their rims, the title and the logo.
std::vector<juce::Point<int>> groundCells()
{
    std::vector<juce::Point<int>> cells;
    for (int y0 = 10; y0 < 560; y0 += 10)
        for (const auto x0 : { 0, 290 })
            cells.push_back({ x0, y0 });
    for (int y0 = 510; y0 < 560; y0 += 10)
        for (int x0 = 10; x0 < 290; x0 += 10)
            if (x0 + 10 < 132 || x0 > 168)
                cells.push_back({ x0, y0 });
    return cells;
}

TEST(Background, PatternHoldsOneSegmentPerCellOfOnlyTheTwoAllowedKinds)
{
    const auto image = renderBackground(300, 560);
    const auto cells = groundCells();
    int diagonals = 0;
    for (const auto& cell : cells)
    {
        const auto mark = markOfCell(image, cell.x, cell.y);
        ASSERT_TRUE(mark == Mark::horizontal || mark == Mark::diagonal)
            << "cell at (" << cell.x << ", " << cell.y << ")";
        diagonals += mark == Mark::diagonal ? 1 : 0;
    }
    // Each cell is a fair coin: a share far from one half would mean a biased draw.
    const auto share = static_cast<double>(diagonals) / static_cast<double>(cells.size());
    EXPECT_GT(share, 0.3);
    EXPECT_LT(share, 0.7);
}

TEST(Background, EachRenderingDrawsANewPatternUnderIdenticalPanelsTitleAndLogo)
{
    const auto first = renderBackground(300, 560);
    const auto second = renderBackground(300, 560);

    int changedCells = 0;
    for (const auto& cell : groundCells())
        changedCells += markOfCell(first, cell.x, cell.y) != markOfCell(second, cell.x, cell.y) ? 1 : 0;
    EXPECT_GT(changedCells, 0);

    // Panels are opaque: inside their rounded corners no pattern shows through.
    for (const auto& panel : panels())
    {
        const auto inner = panel.area.reduced(5);
        for (int y = inner.getY(); y < inner.getBottom(); ++y)
            for (int x = inner.getX(); x < inner.getRight(); ++x)
            {
                ASSERT_EQ(first.getPixelAt(x, y), panel.colour) << "at (" << x << ", " << y << ")";
                ASSERT_EQ(second.getPixelAt(x, y), panel.colour) << "at (" << x << ", " << y << ")";
            }
    }

    // Title and logo: the fully covered pixels are the same in both renderings.
    const juce::Rectangle<int> titleArea(0, 0, 300, 64);
    const auto title = pixelsOfColour(first, CustomColors::pink, titleArea);
    EXPECT_GT(title.size(), 300u);
    EXPECT_EQ(pixelsOfColour(second, CustomColors::pink, titleArea), title);

    const juce::Rectangle<int> bottomArea(0, 502, 300, 58);
    const auto logo = pixelsOfColour(first, CustomColors::light_green, bottomArea);
    EXPECT_GT(logo.size(), 100u);
    EXPECT_EQ(pixelsOfColour(second, CustomColors::light_green, bottomArea), logo);
}

TEST(Background, TitleIsCentredAcrossTheTopAndPinkOnlyThere)
{
    const auto image = renderBackground(300, 560);
    const auto title = pixelsOfColour(image, CustomColors::pink, image.getBounds());
    ASSERT_FALSE(title.empty());
    const auto bounds = boundsOf(title);
    EXPECT_NEAR(bounds.getCentreX(), 150, 3);
    EXPECT_GE(bounds.getY(), 0);
    EXPECT_LT(bounds.getBottom(), 64); // above the top panels' rims
    EXPECT_GT(bounds.getWidth(), 150); // "Brackwind" at height 60 spans most of the width
}

struct LogoCase
{
    int parentHeight;
    juce::Rectangle<int> square;
};

TEST(Background, LogoFillsItsSquareAboveTheBottomEdge)
{
    // The logo follows the parent's height; the panels stay where they are.
    const LogoCase cases[] = {
        { 560, { 132, 515, 36, 36 } },
        { 700, { 132, 655, 36, 36 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "parent height " << c.parentHeight);
        const auto image = renderBackground(300, c.parentHeight);
        const auto logo = pixelsOfColour(image, CustomColors::light_green, { 0, 502, 300, c.parentHeight - 502 });
        ASSERT_FALSE(logo.empty());
        const auto bounds = boundsOf(logo);
        EXPECT_TRUE(c.square.contains(bounds)) << bounds.toString();
        // Fitted and centred: the mark spans (nearly) the whole square both ways.
        EXPECT_GE(bounds.getWidth(), 33);
        EXPECT_GE(bounds.getHeight(), 33);
        EXPECT_NEAR(bounds.getCentreX(), 150, 1);
    }
}

TEST(Background, RimsShowTheGroundDarkenedByTranslucentBlack)
{
    const auto image = renderBackground(300, 560);
    // Left and right rim columns, along their straight parts.
    struct Rim
    {
        int x, top, bottom;
    };
    const Rim rims[] = { { 19, 72, 183 },  { 145, 72, 183 },  { 154, 72, 183 }, { 280, 72, 183 },
                         { 19, 206, 234 }, { 280, 206, 234 }, { 19, 256, 494 }, { 280, 256, 494 } };
    int checked = 0;
    for (const auto& rim : rims)
        for (int y = rim.top; y <= rim.bottom; ++y)
            if (editortest::clearOfPattern(rim.x, y))
            {
                EXPECT_TRUE(editortest::pixelIs(image, rim.x, y, editortest::rimColour()));
                ++checked;
            }
    EXPECT_GT(checked, 100);
}
} // namespace
