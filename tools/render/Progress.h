#pragma once

#include <ostream>
#include <string>

namespace render
{
// Progress of a long render: on a terminal a bar with the percentage, the speed
// (seconds of audio per second of wall time) and the time left, redrawn in place;
// otherwise a plain line at every tenth. Short renders stay quiet: nothing shows
// until quietSeconds of wall time have passed.
class Progress
{
public:
    Progress(std::ostream& stream, bool terminal, double quietSeconds = 1.0);
    // A render that stopped half way leaves the bar where it was, ended by a line
    // break, so that the error comes out on a line of its own.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // fraction of the render done (0 to 1), after elapsedSeconds of wall time, of
    // a render of totalAudioSeconds
    void update(double fraction, double elapsedSeconds, double totalAudioSeconds = 0.0);
    // Completes the report, if one was shown.
    void finish();

    // "1:05", "1:02:03"
    static std::string durationText(double seconds);

private:
    void drawBar(int percent, double fraction, double elapsedSeconds, double totalAudioSeconds);

    std::ostream& stream;
    bool terminal;
    double quietSeconds;
    bool shown = false;
    int lastPercent = -1; // last percentage drawn on the bar
    int lastTenth = -1;   // last tenth written as a line
    double lastDrawn = 0.0;
    size_t lastWidth = 0;
};
} // namespace render
