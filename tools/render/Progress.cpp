#include "Progress.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace render
{
namespace
{
constexpr int barWidth = 40;
}

Progress::Progress(std::ostream& streamToUse, bool isTerminal, double quietTime)
    : stream(streamToUse)
    , terminal(isTerminal)
    , quietSeconds(quietTime)
{
}

void Progress::update(double fraction, double elapsedSeconds)
{
    if (!shown && elapsedSeconds < quietSeconds)
        return;
    shown = true;

    const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
    if (terminal)
    {
        if (percent != lastPercent)
            drawBar(percent);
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
            drawBar(100);
        stream << "\n" << std::flush;
    }
    else if (lastTenth < 10)
    {
        stream << "rendering: 100%\n" << std::flush;
        lastTenth = 10;
    }
    shown = false;
}

void Progress::drawBar(int percent)
{
    const auto filled = static_cast<size_t>(percent * barWidth / 100);
    stream << "\rrendering [" << std::string(filled, '#') << std::string(barWidth - filled, ' ') << "] ";
    stream << (percent < 10 ? "  " : percent < 100 ? " " : "") << percent << "%" << std::flush;
    lastPercent = percent;
}
} // namespace render
