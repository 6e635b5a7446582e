/*
 * Tests render::parseArguments and the usage text against tables of command lines. Each case
 * splits a string on spaces, parses it, and checks either the resulting Options or, for bad input,
 * the exact one-line message that testing_support::errorFrom catches. Relative file names are
 * expected to resolve against the current working directory. A repeated --quality or --preset
 * keeps the last value, parameter options keep every occurrence in order, and "--" ends option
 * parsing. The last test checks host::parameterRanges, whose ids, range texts and order must match
 * the option names and ranges the usage and error messages show.
 */
#include "Arguments.h"
#include "ParameterRanges.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using render::Options;

// Splits on spaces only, with no quote characters, so a table entry cannot hold a file name
// containing a space. The preset tests build their StringArray directly for that reason.
juce::StringArray split(const char* commandLine)
{
    return juce::StringArray::fromTokens(commandLine, " ", "");
}

// Relative names are expected to resolve against the working directory. Absolute ones, such as the
// --plugin path, are compared as juce::File values directly.
juce::File fromHere(const char* path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// Returns the message of whatever errorFrom catches while parsing.
std::string parseError(const char* commandLine)
{
    return testing_support::errorFrom([&] { render::parseArguments(split(commandLine)); });
}
} // namespace

TEST(Arguments, CommandLinesGiveTheirOptions)
{
    // An input of nullopt means only an output was given, and a rate of nullopt means no --rate
    // was given. The defaults the table expects are tail 2.0, block 512 and 32 bits.
    struct Case
    {
        const char* commandLine;
        std::optional<const char*> input;
        const char* output;
        std::vector<std::pair<const char*, float>> parameters;
        double tail;
        int block;
        std::optional<int> rate;
        int bits;
    };
    // The fourth case shows that parameters are appended in command-line order, even before the
    // output name, and that a repeated dry_wet appears twice rather than replacing the first. The
    // last case shows that after "--", names starting with '-' are files.
    const Case cases[] = {
        { "out.wav", std::nullopt, "out.wav", {}, 2.0, 512, std::nullopt, 32 },
        { "in.flac out.wav", "in.flac", "out.wav", {}, 2.0, 512, std::nullopt, 32 },
        { "in.wav out.wav --dry-wet 0.25 --comb-time=3.9 --variation 0 --feedback 1",
          "in.wav",
          "out.wav",
          { { "dry_wet", 0.25f }, { "comb_time", 3.9f }, { "variation", 0.0f }, { "feedback", 1.0f } },
          2.0,
          512,
          std::nullopt,
          32 },
        { "--comb-time 0.01 --dry-wet 0.2 out.wav --dry-wet 0.7",
          std::nullopt,
          "out.wav",
          { { "comb_time", 0.01f }, { "dry_wet", 0.2f }, { "dry_wet", 0.7f } },
          2.0,
          512,
          std::nullopt,
          32 },
        { "--tail 0 --block 1 --rate 96000 --bits 24 in.aiff OUT.WAV", "in.aiff", "OUT.WAV", {}, 0.0, 1, 96000, 24 },
        { "--tail=3600 --block=65536 --rate=8000 --bits=16 out.wav",
          std::nullopt,
          "out.wav",
          {},
          3600.0,
          65536,
          8000,
          16 },
        { "--tail 0.25 --bits 32 --rate 384000 -- -in.wav -out.wav", "-in.wav", "-out.wav", {}, 0.25, 512, 384000, 32 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.commandLine);
        const auto options = render::parseArguments(split(c.commandLine));
        EXPECT_FALSE(options.showHelp);
        EXPECT_FALSE(options.showVersion);
        // Asserted first, so that the dereference of c.input below only runs when both sides agree
        // there is an input.
        ASSERT_EQ(options.input.has_value(), c.input.has_value());
        EXPECT_EQ(options.input, c.input.has_value() ? std::optional(fromHere(*c.input)) : std::nullopt);
        EXPECT_EQ(options.output, fromHere(c.output));
        ASSERT_EQ(options.parameters.size(), c.parameters.size());
        for (size_t i = 0; i < c.parameters.size(); ++i)
        {
            EXPECT_EQ(options.parameters[i].id, c.parameters[i].first);
            // Exact float comparison: the parsed text must round to the same float as the literal,
            // for example 3.9 to 3.9f.
            EXPECT_EQ(options.parameters[i].value, c.parameters[i].second);
        }
        EXPECT_EQ(options.tailSeconds, c.tail);
        EXPECT_EQ(options.blockSize, c.block);
        EXPECT_EQ(options.sampleRate, c.rate);
        EXPECT_EQ(options.bits, c.bits);
        // With no file options on the command line, all four stay unset.
        EXPECT_FALSE(options.automation || options.state || options.saveState || options.plugin);
    }
}

// Each relative name resolves under the working directory, while the absolute --plugin path is
// kept as given.
TEST(Arguments, FileOptionsAreTakenFromTheCurrentDirectory)
{
    const auto options = render::parseArguments(
        split("--automation moves.txt --state preset.bin --save-state after.bin --plugin /opt/B.vst3 out.wav"));
    EXPECT_EQ(options.automation, fromHere("moves.txt"));
    EXPECT_EQ(options.state, fromHere("preset.bin"));
    EXPECT_EQ(options.saveState, fromHere("after.bin"));
    EXPECT_EQ(options.plugin, juce::File("/opt/B.vst3"));
}

// The format comes from the output's extension alone, ignoring case, with .aif and .aiff both
// meaning AIFF. Default bits depend on the format: 32 for WAV, 24 for FLAC and AIFF, and 0 for the
// lossy formats. "in.flac OUT.MP3" shows that the input's extension plays no part.
TEST(Arguments, TheOutputsExtensionPicksTheFormatAndItsDefaultBits)
{
    const std::tuple<const char*, render::FileFormat, int> cases[] = {
        { "out.wav", render::FileFormat::wav, 32 },
        { "in.wav OUT.WAV --bits 16", render::FileFormat::wav, 16 },
        { "out.wav --bits 24", render::FileFormat::wav, 24 },
        { "out.flac", render::FileFormat::flac, 24 },
        { "out.Flac --bits 16", render::FileFormat::flac, 16 },
        { "out.aif", render::FileFormat::aiff, 24 },
        { "out.aiff --bits 16", render::FileFormat::aiff, 16 },
        { "--bits 24 out.AIFF", render::FileFormat::aiff, 24 },
        { "out.ogg", render::FileFormat::ogg, 0 },
        { "out.opus", render::FileFormat::opus, 0 },
        { "in.flac OUT.MP3", render::FileFormat::mp3, 0 },
    };
    for (const auto& [commandLine, format, bits] : cases)
    {
        SCOPED_TRACE(commandLine);
        const auto options = render::parseArguments(split(commandLine));
        EXPECT_EQ(options.format, format);
        EXPECT_EQ(options.bits, bits);
    }
}

// quality holds defaultQuality even for lossless outputs, where encodingName ignores it. With
// "--quality 0.25 ... --quality 0.75", the later value wins.
TEST(Arguments, QualityIsForTheLossyFormats)
{
    const std::tuple<const char*, double, const char*> cases[] = {
        { "out.ogg", render::defaultQuality, "Ogg Vorbis at quality 0.6" },
        { "out.opus --quality 0", 0.0, "Opus at quality 0" },
        { "--quality=1 out.mp3", 1.0, "MP3 at quality 1" },
        { "--quality 0.25 in.wav out.ogg --quality 0.75", 0.75, "Ogg Vorbis at quality 0.75" },
        { "out.wav", render::defaultQuality, "32-bit float WAV" },
        { "out.flac --bits 16", render::defaultQuality, "16-bit FLAC" },
    };
    for (const auto& [commandLine, quality, name] : cases)
    {
        SCOPED_TRACE(commandLine);
        const auto options = render::parseArguments(split(commandLine));
        EXPECT_EQ(options.quality, quality);
        EXPECT_EQ(render::encodingName(render::encodingOf(options)), name);
    }
}

// The input must exist as a real file so that link.wav can point to it. The link case expects a
// match on the resolved file but a message naming the link path as given. The sub/../out.wav case
// expects the message to show the normalised output path.
TEST(Arguments, TheSavedStateMayNotOverwriteTheInputOrTheOutput)
{
    const testing_support::TemporaryDirectory directory;
    const auto input = directory.file("in.wav");
    ASSERT_TRUE(input.replaceWithText("x"));
    ASSERT_TRUE(input.createSymbolicLink(directory.file("link.wav"), true));
    const auto in = input.getFullPathName();
    const auto out = directory.file("out.wav").getFullPathName();
    ASSERT_TRUE(directory.file("sub").createDirectory());
    const auto sub = directory.path().getFullPathName() + "/sub/../out.wav";

    const std::pair<juce::StringArray, juce::String> cases[] = {
        { { in, out, "--save-state", out }, "--save-state " + out + ": is the output file" },
        { { in, out, "--save-state=" + sub }, "--save-state " + out + ": is the output file" },
        { { out, "--save-state", out }, "--save-state " + out + ": is the output file" },
        { { in, out, "--save-state", in }, "--save-state " + in + ": is the input file" },
        { { in, out, "--save-state", directory.file("link.wav").getFullPathName() },
          "--save-state " + directory.file("link.wav").getFullPathName() + ": is the input file" },
    };
    for (const auto& [arguments, message] : cases)
    {
        SCOPED_TRACE(arguments.joinIntoString(" "));
        EXPECT_EQ(testing_support::errorFrom([&] { render::parseArguments(arguments); }), message.toStdString());
    }
    // A different file in the same directory is accepted.
    EXPECT_NO_THROW(render::parseArguments({ in, out, "--save-state", directory.file("out.state").getFullPathName() }));
}

// Help wins over every other problem on the line: an out-of-range --dry-wet 7, an unknown
// --frobnicate, and file names on either side.
TEST(Arguments, HelpAndVersionNeedNothingElse)
{
    for (const auto* commandLine : { "--help", "-h", "--dry-wet 7 --help", "in.wav --help out.wav", "--frobnicate -h" })
    {
        SCOPED_TRACE(commandLine);
        EXPECT_TRUE(render::parseArguments(split(commandLine)).showHelp);
    }
    EXPECT_TRUE(render::parseArguments(split("--version")).showVersion);
    // Version likewise wins over a malformed --tail value.
    EXPECT_TRUE(render::parseArguments(split("--tail x --version")).showVersion);
    // After "--", "--help" is a file name.
    EXPECT_EQ(parseError("-- --help"),
              "--help: the output's name must end in .wav, .flac, .aif, .aiff, .ogg, .opus or .mp3");
}

// Messages echo the option with a space even when it was written with "=" (--bits=32 becomes
// --bits 32), and echo the value exactly as typed. nan and inf count as not a number. Range bounds
// are inclusive: 0.01 and 3.9 pass elsewhere, while 0.009 and 5 fail. --bits is checked against
// the output's format, so 32 fails for FLAC and AIFF but not WAV.
TEST(Arguments, BadCommandLinesAreRejectedWithOneLine)
{
    const std::pair<const char*, const char*> cases[] = {
        { "", "no output file given (see --help)" },
        { "--tail 1", "no output file given (see --help)" },
        { "a.wav b.wav c.wav", "too many file names: a.wav b.wav c.wav (expected [IN] OUT)" },
        { "in.wav out.m4a", "out.m4a: the output's name must end in .wav, .flac, .aif, .aiff, .ogg, .opus or .mp3" },
        { "song.wma", "song.wma: the output's name must end in .wav, .flac, .aif, .aiff, .ogg, .opus or .mp3" },
        { "in.wav out", "out: the output's name must end in .wav, .flac, .aif, .aiff, .ogg, .opus or .mp3" },
        { "--bits 16 out.ogg", "--bits 16: Ogg Vorbis takes no --bits (it is compressed: see --quality)" },
        { "--bits 24 out.opus", "--bits 24: Opus takes no --bits (it is compressed: see --quality)" },
        { "--quality 0.5 out.wav", "--quality 0.5: only .ogg, .opus and .mp3 take a quality (WAV is lossless)" },
        { "--quality 1.5 out.ogg", "--quality 1.5: out of range 0 to 1" },
        { "--quality best out.mp3", "--quality best: not a number" },
        { "out.ogg --quality", "--quality needs a value" },
        { "--bits 32 out.flac", "--bits 32: FLAC takes 16 or 24" },
        { "--bits 32 in.wav out.aif", "--bits 32: AIFF takes 16 or 24" },
        { "--bits=32 out.AIFF", "--bits 32: AIFF takes 16 or 24" },
        { "--comb-time 5 out.wav", "--comb-time 5: out of range 0.01 to 3.9" },
        { "--comb-time 0.009 out.wav", "--comb-time 0.009: out of range 0.01 to 3.9" },
        { "--dry-wet 1.01 out.wav", "--dry-wet 1.01: out of range 0 to 1" },
        { "--feedback -0.1 out.wav", "--feedback -0.1: out of range 0 to 1" },
        { "--variation=2 out.wav", "--variation 2: out of range 0 to 1" },
        { "--variation abc out.wav", "--variation abc: not a number" },
        { "--dry-wet 0.5x out.wav", "--dry-wet 0.5x: not a number" },
        { "--dry-wet nan out.wav", "--dry-wet nan: not a number" },
        { "--feedback inf out.wav", "--feedback inf: not a number" },
        { "--tail -1 out.wav", "--tail -1: out of range 0 to 3600 seconds" },
        { "--tail 3601 out.wav", "--tail 3601: out of range 0 to 3600 seconds" },
        { "--block 0 out.wav", "--block 0: out of range 1 to 65536 samples" },
        { "--block 65537 out.wav", "--block 65537: out of range 1 to 65536 samples" },
        { "--block 2.5 out.wav", "--block 2.5: not a whole number" },
        { "--rate 7999 out.wav", "--rate 7999: out of range 8000 to 384000 Hz" },
        { "--rate 44.1k out.wav", "--rate 44.1k: not a whole number" },
        { "--bits 8 out.wav", "--bits 8: must be 16, 24 or 32" },
        { "--bits float out.wav", "--bits float: must be 16, 24 or 32" },
        { "--frobnicate out.wav", "unknown option --frobnicate (see --help)" },
        { "-x out.wav", "unknown option -x (see --help)" },
        { "out.wav --tail", "--tail needs a value" },
        { "out.wav --plugin", "--plugin needs a value" },
    };
    for (const auto& [commandLine, message] : cases)
    {
        SCOPED_TRACE(commandLine);
        EXPECT_EQ(parseError(commandLine), message);
    }
}

// usageText takes the user's bundle path and an optional build bundle path, and both must appear
// in the text along with every option and extension listed.
TEST(Arguments, UsageListsEveryParameterWithItsRangeAndThePluginDefault)
{
    const auto usage = render::usageText(juce::File("/home/me/.vst3/Brackwind.vst3"), juce::File("/build/B.vst3"));
    for (const auto* expected : { "Usage: brackwind-render [IN] OUT [options]",
                                  ".flac",
                                  ".aiff",
                                  ".ogg",
                                  ".opus",
                                  ".mp3",
                                  "ADPCM",
                                  "--quality",
                                  "130",
                                  "--dry-wet",
                                  "--comb-time",
                                  "--variation",
                                  "--feedback",
                                  "0.01 to 3.9",
                                  "--automation",
                                  "--state",
                                  "--save-state",
                                  "--tail",
                                  "--block",
                                  "--rate",
                                  "--bits",
                                  "--plugin",
                                  "/home/me/.vst3/Brackwind.vst3",
                                  "/build/B.vst3",
                                  "Without IN" })
        EXPECT_TRUE(usage.contains(expected)) << expected;

    // Each parameter's line gives its range.
    juce::StringArray lines;
    lines.addLines(usage);
    // Each option's range text must appear on the same line that names the option, not merely
    // somewhere in the usage.
    const std::pair<const char*, const char*> ranges[] = { { "--dry-wet", "0 to 1" },
                                                           { "--comb-time", "0.01 to 3.9" },
                                                           { "--variation", "0 to 1" },
                                                           { "--feedback", "0 to 1" } };
    for (const auto& [option, range] : ranges)
    {
        // Finds the first line whose trimmed text starts with the option. If none does, ASSERT_NE
        // ends the test there.
        const auto line =
            std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.trim().startsWith(option); });
        ASSERT_NE(line, lines.end()) << option;
        EXPECT_TRUE(line->contains(range)) << line->toStdString();
    }
}

TEST(Arguments, UsageOutsideABuildTreeNamesNoBuiltBundle)
{
    // An installed or packaged program: the system-wide bundle is the last default.
    const auto usage = render::usageText(juce::File("/home/me/.vst3/Brackwind.vst3"), std::nullopt);
    EXPECT_FALSE(usage.contains("the build's")) << usage;
    // The system path must end its line and be followed directly by the help option's line.
    EXPECT_TRUE(usage.contains("/usr/lib/vst3/Brackwind.vst3\n  -h, --help")) << usage;
}

// A preset value is kept verbatim, spaces included, in both the separate and "=" forms, and the
// last --preset wins. Without --preset the option is unset. A missing value only has to be
// mentioned somewhere in the message, since the check uses find rather than equality.
TEST(PresetOption, TakesANameOrFileAsGiven)
{
    struct Case
    {
        juce::StringArray arguments;
        juce::String preset;
    };
    const Case cases[] = {
        { { "out.wav", "--preset", "Long Hall" }, "Long Hall" },
        { { "--preset=slap echo", "out.wav" }, "slap echo" },
        { { "out.wav", "--preset", "presets/Mine.vstpreset" }, "presets/Mine.vstpreset" },
        { { "out.wav", "--preset", "A", "--preset", "B" }, "B" },
    };
    for (const auto& c : cases)
    {
        const auto options = render::parseArguments(c.arguments);
        ASSERT_TRUE(options.preset.has_value()) << c.arguments.joinIntoString(" ");
        EXPECT_EQ(*options.preset, c.preset);
    }
    EXPECT_FALSE(render::parseArguments({ "out.wav" }).preset.has_value());
    const auto missing = testing_support::errorFrom([] { render::parseArguments({ "out.wav", "--preset" }); });
    EXPECT_NE(missing.find("--preset needs a value"), std::string::npos) << missing;
}
// The ids, bounds, intervals, skews and range texts are compared exactly and in this order.
// findParameterRange must return the address of the same table entry, and the hyphenated
// command-line spelling must find nothing.
TEST(ParameterRanges, AreThePluginLayoutsInHostOrder)
{
    struct Expected
    {
        const char* id;
        float start, end, interval, skew;
        const char* text;
    };
    const Expected expected[] = {
        { "dry_wet", 0.0f, 1.0f, 0.01f, 1.0f, "0 to 1" },
        { "variation", 0.0f, 1.0f, 0.0001f, 0.3f, "0 to 1" },
        { "comb_time", 0.01f, 3.9f, 0.0001f, 0.3f, "0.01 to 3.9" },
        { "feedback", 0.0f, 1.0f, 0.001f, 2.0f, "0 to 1" },
    };
    const auto& ranges = host::parameterRanges();
    ASSERT_EQ(ranges.size(), std::size(expected));
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(ranges[i].id, expected[i].id);
        EXPECT_EQ(ranges[i].range.start, expected[i].start);
        EXPECT_EQ(ranges[i].range.end, expected[i].end);
        EXPECT_EQ(ranges[i].range.interval, expected[i].interval);
        EXPECT_EQ(ranges[i].range.skew, expected[i].skew);
        EXPECT_EQ(ranges[i].text(), expected[i].text);
        EXPECT_EQ(host::findParameterRange(expected[i].id), &ranges[i]);
    }
    EXPECT_EQ(host::findParameterRange("dry-wet"), nullptr);
    EXPECT_EQ(host::parameterIdList(), "dry_wet, variation, comb_time, feedback");
}
