/*
 * Reports how far a render has got, either as a bar redrawn in place with a carriage return or as
 * one line per tenth when the stream is not a terminal. lastPercent, lastTenth, lastDrawn and
 * lastWidth record what has already been shown, so frequent update() calls print only when
 * something changes. finish() brings the report to 100% and ends its line.
 */
#include "Progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace render
{
namespace
{
constexpr int barWidth = 40;
constexpr double redrawSeconds = 0.5; // the speed and time left change without the percentage
} // namespace

Progress::Progress(std::ostream& streamToUse, bool isTerminal, double quietTime)
    : stream(streamToUse)
    , terminal(isTerminal)
    , quietSeconds(quietTime)
{
}

Progress::~Progress()
{
    if (shown && terminal)
        stream << "\n" << std::flush;
}

void Progress::update(double fraction, double elapsedSeconds, double totalAudioSeconds)
{
    // Once shown is set, the report keeps going even if later calls pass a smaller elapsed time.
    if (!shown && elapsedSeconds < quietSeconds)
        return;
    shown = true;

    fraction = std::clamp(fraction, 0.0, 1.0);
    const int percent = static_cast<int>(std::floor(fraction * 100.0));
    // The bar is redrawn when the percentage changes, or every half second for the speed and time
    // left. A fraction of 0.237 gives 23%, and off a terminal tenth 2 prints "rendering: 20%".
    // Skipped tenths are jumped over, not each printed.
    if (terminal)
    {
        if (percent != lastPercent || elapsedSeconds - lastDrawn >= redrawSeconds)
            drawBar(percent, fraction, elapsedSeconds, totalAudioSeconds);
        return;
    }
    const int tenth = percent / 10;
    if (tenth > lastTenth)
    {
        stream << "rendering: " << tenth * 10 << "%\n" << std::flush;
        lastTenth = tenth;
    }
}

void Progress::finish()
{
    if (!shown)
        return;
    if (terminal)
    {
        if (lastPercent != 100)
            drawBar(100, 1.0, lastDrawn, 0.0);
        stream << "\n" << std::flush;
    }
    else if (lastTenth < 10)
    {
        stream << "rendering: 100%\n" << std::flush;
        lastTenth = 10;
    }
    shown = false;
}

std::string Progress::durationText(double seconds)
{
    // Rounds to whole seconds and treats negatives as 0. 65.4 gives "1:05" and 3723 gives
    // "1:02:03".
    const auto total = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    char text[32];
    if (total >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

void Progress::drawBar(int percent, double fraction, double elapsedSeconds, double totalAudioSeconds)
{
    // 23% fills 23 × 40 / 100 = 9 cells with '#' and leaves 31 spaces. The percentage is padded to
    // three characters so the bar does not shift.
    const auto filled = static_cast<size_t>(percent * barWidth / 100);
    std::string line = "\rrendering [" + std::string(filled, '#') + std::string(barWidth - filled, ' ') + "] ";
    line += std::string(percent < 10 ? 2 : percent < 100 ? 1 : 0, ' ') + std::to_string(percent) + "%";
    if (fraction > 0.0 && fraction < 1.0 && elapsedSeconds > 0.0 && totalAudioSeconds > 0.0)
    {
        char speed[32];
        // Speed is audio seconds done per wall second. With fraction 0.25 of 600 s after 50 s,
        // that is 3.0x, and the time left is 50 × 0.75 / 0.25 = 150 s, shown as "2:30".
        std::snprintf(speed, sizeof speed, "%.1f", fraction * totalAudioSeconds / elapsedSeconds);
        line += std::string("  ") + speed + "x real time, " +
                durationText(elapsedSeconds * (1.0 - fraction) / fraction) + " left";
    }
    // Spaces wipe what a longer line before left behind.
    const auto width = line.size();
    line += std::string(lastWidth > width ? lastWidth - width : 0, ' ');
    stream << line << std::flush;
    lastWidth = width;
    lastPercent = percent;
    lastDrawn = elapsedSeconds;
}
} // namespace render
