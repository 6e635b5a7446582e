/*
 * Tests render::parseAutomation and render::readAutomationFile. The parser turns lines of "seconds
 * parameter value" into points sorted by time. The file reader parses a file under its full path
 * name. Blank lines and # comments are skipped. A bad line throws with "<source>:<line>: " and the
 * problem. A file that cannot be read throws with "automation file <path>: " and a reason.
 */
#include "Automation.h"
#include "RenderError.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

using testing_support::errorFrom;

TEST(Automation, LinesBecomePointsSortedByTime)
{
    // Covers a CRLF ending, tabs as separators, leading spaces, a trailing comment and exponent
    // notation.
    const auto points = render::parseAutomation("# a sweep\n"
                                                "\n"
                                                "2.5 feedback 1   # freeze at the end\n"
                                                "0 dry_wet 0.25\r\n"
                                                "  1\tcomb_time\t3.9\n"
                                                "1 variation 0\n"
                                                "1 comb_time 0.01\n"
                                                "0.5 dry_wet 1e-1\n"
                                                "   # indented comment\n",
                                                "moves.txt");
    // The three points at 1.0 keep their file order, so sorting keeps equal times in sequence. Two
    // comb_time values at one time are both kept.
    const std::tuple<double, const char*, float> expected[] = {
        { 0.0, "dry_wet", 0.25f },  { 0.5, "dry_wet", 0.1f },    { 1.0, "comb_time", 3.9f },
        { 1.0, "variation", 0.0f }, { 1.0, "comb_time", 0.01f }, { 2.5, "feedback", 1.0f },
    };
    ASSERT_EQ(points.size(), std::size(expected));
    for (size_t i = 0; i < points.size(); ++i)
    {
        SCOPED_TRACE(i);
        // Compared exactly, so "1e-1" must parse to the same float as 0.1f.
        EXPECT_EQ(points[i].time, std::get<0>(expected[i]));
        EXPECT_EQ(points[i].parameter, std::get<1>(expected[i]));
        EXPECT_EQ(points[i].value, std::get<2>(expected[i]));
    }
}

TEST(Automation, EmptyTextHasNoPoints)
{
    EXPECT_TRUE(render::parseAutomation("", "moves.txt").empty());
    EXPECT_TRUE(render::parseAutomation("# nothing yet\n\n", "moves.txt").empty());
}

TEST(Automation, BadLinesNameTheFileAndLine)
{
    const std::pair<const char*, const char*> cases[] = {
        { "0 dry_wet", "moves.txt:1: expected \"seconds parameter value\", got \"0 dry_wet\"" },
        { "# ok\n0 dry_wet 0.5 extra",
          "moves.txt:2: expected \"seconds parameter value\", got \"0 dry_wet 0.5 extra\"" },
        { "\n\nsoon dry_wet 0.5", "moves.txt:3: time soon: not a number of seconds, 0 or more" },
        { "-1 dry_wet 0.5", "moves.txt:1: time -1: not a number of seconds, 0 or more" },
        { "inf dry_wet 0.5", "moves.txt:1: time inf: not a number of seconds, 0 or more" },
        { "0 dry-wet 0.5",
          "moves.txt:1: unknown parameter dry-wet (expected one of dry_wet, variation, comb_time, feedback)" },
        { "0 Feedback 0.5",
          "moves.txt:1: unknown parameter Feedback (expected one of dry_wet, variation, comb_time, feedback)" },
        { "0 feedback lots", "moves.txt:1: feedback lots: not a number" },
        { "0 feedback nan", "moves.txt:1: feedback nan: not a number" },
        { "0 comb_time 5", "moves.txt:1: comb_time 5: out of range 0.01 to 3.9" },
        { "0 comb_time 0", "moves.txt:1: comb_time 0: out of range 0.01 to 3.9" },
        { "0 dry_wet 0.5\n1 variation 1.5", "moves.txt:2: variation 1.5: out of range 0 to 1" },
    };
    for (const auto& [text, message] : cases)
    {
        SCOPED_TRACE(text);
        EXPECT_EQ(errorFrom([&] { render::parseAutomation(text, "moves.txt"); }), message);
    }
}

TEST(Automation, FilesAreReadOrTheirProblemNamed)
{
    const testing_support::TemporaryDirectory directory;
    const auto file = directory.file("moves.txt");
    ASSERT_TRUE(file.replaceWithText("0.5 feedback 0.9\n"));
    const auto points = render::readAutomationFile(file);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].parameter, "feedback");

    // A bad line in a file is reported under the file's full path name, which takes the place of
    // "moves.txt" in the parser's messages.
    ASSERT_TRUE(file.replaceWithText("0.5 feedback 0.9\n0.5 feedback\n"));
    EXPECT_EQ(
        errorFrom([&] { render::readAutomationFile(file); }),
        (file.getFullPathName() + ":2: expected \"seconds parameter value\", got \"0.5 feedback\"").toStdString());

    // These failures carry the "automation file " prefix and no line number, because no line was
    // read.
    const std::pair<juce::File, const char*> unreadable[] = {
        { directory.file("missing.txt"), ": no such file" },
        { directory.path(), ": is a directory" },
    };
    for (const auto& [path, reason] : unreadable)
        EXPECT_EQ(errorFrom([&] { render::readAutomationFile(path); }),
                  ("automation file " + path.getFullPathName() + reason).toStdString());
}
