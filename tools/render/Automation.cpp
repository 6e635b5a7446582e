/*
 * Turns automation text into points sorted by time, checking each line's seconds, parameter ID and
 * value against host::findParameterRange. Errors name the source and the line. readAutomationFile
 * reads the text through host::readTextFile and passes the full path as the source name.
 */
#include "Automation.h"

#include "FileContents.h"
#include "ParameterRanges.h"
#include "RenderError.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace render
{
namespace
{
// from_chars must consume the whole text, so "1.5x" fails because last != end, and a leading '+'
// or space fails too; "inf" and "nan" parse but are rejected by isfinite.
std::optional<double> parseDouble(const juce::String& text)
{
    const auto utf8 = text.toStdString();
    double value = 0.0;
    const auto* end = utf8.data() + utf8.size();
    const auto [last, error] = std::from_chars(utf8.data(), end, value);
    if (error != std::errc() || last != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}
} // namespace

std::vector<AutomationPoint> parseAutomation(const juce::String& text, const juce::String& sourceName)
{
    std::vector<AutomationPoint> points;
    juce::StringArray lines;
    lines.addLines(text);

    for (int index = 0; index < lines.size(); ++index)
    {
        // index + 1 gives 1-based line numbers, so the first line reports as "name:1: ".
        const auto where = sourceName + ":" + juce::String(index + 1) + ": ";
        const auto fail = [&](const juce::String& message) { throw RenderError((where + message).toStdString()); };

        // Everything from the first '#' is dropped, so "1.0 gain 0.5 # note" keeps three fields,
        // and a comment-only or blank line is skipped.
        const auto content = lines[index].upToFirstOccurrenceOf("#", false, false).trim();
        if (content.isEmpty())
            continue;
        auto fields = juce::StringArray::fromTokens(content, " \t", "");
        // Runs of spaces or tabs yield empty tokens, and removing them lets fields be separated by
        // any amount of whitespace.
        fields.removeEmptyStrings();
        if (fields.size() != 3)
            fail("expected \"seconds parameter value\", got \"" + content + "\"");

        const auto time = parseDouble(fields[0]);
        if (!time.has_value() || *time < 0.0)
            fail("time " + fields[0] + ": not a number of seconds, 0 or more");

        const auto* parameter = host::findParameterRange(fields[1]);
        if (parameter == nullptr)
            fail("unknown parameter " + fields[1] + " (expected one of " + host::parameterIdList() + ")");

        const auto value = parseDouble(fields[2]);
        if (!value.has_value())
            fail(fields[1] + " " + fields[2] + ": not a number");
        // The value is narrowed to float before the range check, so the stored value is the one
        // that was checked.
        if (!parameter->contains(static_cast<float>(*value)))
            fail(fields[1] + " " + fields[2] + ": out of range " + parameter->text());

        points.push_back({ *time, parameter->id, static_cast<float>(*value) });
    }

    // stable_sort keeps file order for equal times, so when the points are applied in order the
    // later line wins.
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.time < b.time; });
    return points;
}

std::vector<AutomationPoint> readAutomationFile(const juce::File& file)
{
    return parseAutomation(host::readTextFile(file, "automation file"), file.getFullPathName());
}
} // namespace render
