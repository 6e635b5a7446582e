#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace render
{
// One "time parameter value" line of an automation file.
struct AutomationPoint
{
    double time = 0.0; // seconds from the start of the render
    juce::String parameter;
    float value = 0.0f;
};

// Parses automation text: one "seconds parameter value" line per change, the
// parameter by ID, "#" to the end of a line a comment, blank lines allowed.
// Points come back sorted by time; points at the same time keep their order, so
// the later line wins. Throws RenderError naming sourceName and the line number.
std::vector<AutomationPoint> parseAutomation(const juce::String& text, const juce::String& sourceName);

// Reads and parses an automation file.
std::vector<AutomationPoint> readAutomationFile(const juce::File& file);
} // namespace render
