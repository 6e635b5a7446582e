#include "Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

TEST(Progress, PlainOutputHasALinePerTenth)
{
    std::ostringstream out;
    render::Progress progress(out, false, 1.0);
    for (int step = 0; step <= 200; ++step)
        progress.update(step / 200.0, 5.0);
    progress.finish();

    std::string expected;
    for (int percent = 0; percent <= 100; percent += 10)
        expected += "rendering: " + std::to_string(percent) + "%\n";
    EXPECT_EQ(out.str(), expected);
}

TEST(Progress, ShortRendersStayQuietAndLongOnesStartWhereTheyAre)
{
    std::ostringstream quiet;
    render::Progress fast(quiet, false, 1.0);
    fast.update(0.5, 0.2);
    fast.update(1.0, 0.4);
    fast.finish();
    EXPECT_EQ(quiet.str(), "");

    std::ostringstream out;
    render::Progress slow(out, false, 1.0);
    slow.update(0.2, 0.5);
    slow.update(0.37, 1.0);
    slow.update(0.55, 1.4);
    slow.update(0.95, 2.0);
    slow.finish();
    EXPECT_EQ(out.str(), "rendering: 30%\nrendering: 50%\nrendering: 90%\nrendering: 100%\n");
}

TEST(Progress, TerminalBarIsRedrawnInPlaceWhenThePercentageChanges)
{
    std::ostringstream out;
    render::Progress progress(out, true, 0.0);
    for (int step = 0; step <= 1000; ++step)
        progress.update(step / 1000.0, 0.0);
    progress.finish();

    const auto text = out.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 101);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    const auto last = text.substr(text.rfind('\r'));
    EXPECT_EQ(last, "\rrendering [" + std::string(40, '#') + "] 100%\n");
    EXPECT_NE(text.find("\rrendering [" + std::string(20, '#') + std::string(20, ' ') + "]  50%"), std::string::npos);
}
