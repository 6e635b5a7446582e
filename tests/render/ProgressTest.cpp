/*
 * Drives render::Progress with fractions and elapsed seconds and checks the exact text it writes.
 * With the second constructor argument false it prints one line at each new tenth. With it true it
 * redraws a single bar line using carriage returns and ends it with a newline at finish or
 * destruction. Nothing is written until the elapsed time reaches the third constructor argument,
 * so quick renders stay silent. update's optional third argument, the length being rendered in
 * seconds, adds speed and time left to the bar.
 */
#include "Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

TEST(Progress, PlainOutputHasALinePerTenth)
{
    std::ostringstream out;
    render::Progress progress(out, false, 1.0);
    // 201 updates in steps of half a percent cross each tenth once, giving eleven lines from 0% to
    // 100%. finish does not print 100% a second time.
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
    // At 0.5 s this is still before the one-second delay, so nothing is printed.
    slow.update(0.2, 0.5);
    // The first line shows the current tenth rounded down, 0.37 as 30%, and not 0%.
    slow.update(0.37, 1.0);
    slow.update(0.55, 1.4);
    slow.update(0.95, 2.0);
    // finish adds the 100% that no update reached.
    slow.finish();
    EXPECT_EQ(out.str(), "rendering: 30%\nrendering: 50%\nrendering: 90%\nrendering: 100%\n");
}

TEST(Progress, TerminalBarIsRedrawnInPlaceWhenThePercentageChanges)
{
    std::ostringstream out;
    render::Progress progress(out, true, 0.0);
    for (int step = 0; step <= 1000; ++step)
        progress.update(step / 1000.0, 0.0, 0.0);
    progress.finish();

    const auto text = out.str();
    // 1001 updates give 101 redraws, one per whole percentage from 0 to 100. Only finish writes a
    // newline.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 101);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    const auto last = text.substr(text.rfind('\r'));
    // The bar has 40 cells, one per 2.5%. The percentage is right-aligned in three characters,
    // which gives "  50%".
    EXPECT_EQ(last, "\rrendering [" + std::string(40, '#') + "] 100%\n");
    EXPECT_NE(text.find("\rrendering [" + std::string(20, '#') + std::string(20, ' ') + "]  50%"), std::string::npos);
}

TEST(Progress, TerminalBarShowsTheSpeedAndTheTimeLeft)
{
    std::ostringstream out;
    render::Progress progress(out, true, 1.0);
    // A 600-second render, a quarter done after 5 s: 30 times real time, 15 s to go.
    progress.update(0.25, 5.0, 600.0);
    EXPECT_EQ(out.str(),
              "\rrendering [" + std::string(10, '#') + std::string(30, ' ') + "]  25%  30.0x real time, 0:15 left");

    // Half done after 40 s: the speed has dropped; the shorter line wipes the longer one.
    out.str("");
    // 0.5 * 600 / 40 = 7.5x, and 40 * 0.5 / 0.5 = 40 s left. "30.0x" was one character longer than
    // "7.5x", hence the single trailing space.
    progress.update(0.5, 40.0, 600.0);
    EXPECT_EQ(out.str(),
              "\rrendering [" + std::string(20, '#') + std::string(20, ' ') + "]  50%  7.5x real time, 0:40 left ");

    // The same percentage is redrawn only now and then for the speed.
    out.str("");
    // Still 50%, and only 0.1 s after the last drawing: nothing is written. At 41.0 s, a second
    // later, the bar is drawn again.
    progress.update(0.501, 40.1, 600.0);
    EXPECT_EQ(out.str(), "");
    progress.update(0.502, 41.0, 600.0);
    EXPECT_NE(out.str(), "");
}

TEST(Progress, DurationsReadAsMinutesOrHours)
{
    const std::pair<double, const char*> cases[] = {
        { 0.0, "0:00" },     { 59.4, "0:59" },      { 59.6, "1:00" },
        { 3599.0, "59:59" }, { 3723.0, "1:02:03" }, { -1.0, "0:00" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(render::Progress::durationText(seconds), text) << seconds;
}

TEST(Progress, AnAbandonedBarEndsItsLine)
{
    std::ostringstream out;
    {
        render::Progress progress(out, true, 0.0);
        // Destroyed without finish: the destructor still ends the bar's line.
        progress.update(0.3, 1.0, 10.0);
    }
    EXPECT_EQ(out.str().back(), '\n');
    EXPECT_NE(out.str().find(" 30%"), std::string::npos);

    std::ostringstream quiet;
    {
        render::Progress progress(quiet, true, 1.0);
        // The delay has not passed, so nothing was drawn, and the destructor writes nothing, not
        // even a newline.
        progress.update(0.3, 0.5, 10.0);
    }
    EXPECT_EQ(quiet.str(), "");
}
