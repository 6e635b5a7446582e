#pragma once

#include <ostream>

namespace render
{
// Progress of a long render: on a terminal a bar with a percentage redrawn in
// place, otherwise a plain line at every tenth. Short renders stay quiet: nothing
// shows until quietSeconds of wall time have passed.
class Progress
{
public:
    Progress(std::ostream& stream, bool terminal, double quietSeconds = 1.0);

    // fraction of the render done (0 to 1), after elapsedSeconds of wall time
    void update(double fraction, double elapsedSeconds);
    // Completes the report, if one was shown.
    void finish();

private:
    void drawBar(int percent);

    std::ostream& stream;
    bool terminal;
    double quietSeconds;
    bool shown = false;
    int lastPercent = -1; // last percentage drawn on the bar
    int lastTenth = -1;   // last tenth written as a line
};
} // namespace render
