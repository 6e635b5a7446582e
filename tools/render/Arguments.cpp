/*
 * Turns the render tool's command line into Options, throwing UsageError with a one-line message
 * at the first problem. A plain scan for -h, --help and --version comes first, so help wins even
 * over a bad value. Everything else goes through CLI11, where each option's callback checks its
 * value as soon as it is parsed, parameter values against the ranges host::findParameterRange
 * gives. After parsing, the file names, output format, bit depth, quality and --save-state are
 * checked against one another. The same parameterOptions table and ranges also produce the help
 * text.
 */
#include "Arguments.h"

#include "ParameterLayout.h"
#include "ParameterRanges.h"
#include "RenderError.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace render
{
namespace
{
// The command-line spelling of each parameter; the value is checked against the
// plug-in's range before anything is loaded.
struct ParameterOption
{
    const char* option;
    const char* id;
    // The argument's placeholder and description in its --help line; the range shown after them
    // comes from the plug-in's layout.
    const char* placeholder;
    const char* meaning;
};

// Both parsing and the help text walk this table, so a parameter added here gets an option and a
// help line, provided the layout has its ID.
constexpr ParameterOption parameterOptions[] = {
    { "--dry-wet", ParameterIds::dryWet, "X", "dry/wet balance" },
    { "--comb-time", ParameterIds::combTime, "S", "base comb delay in seconds" },
    { "--variation", ParameterIds::variation, "X", "spread of the comb delays" },
    { "--feedback", ParameterIds::feedback, "X", "comb feedback (the maximum freezes the reverb)" },
};

// [[noreturn]] lets callers use it as the last step of a branch without returning a value.
[[noreturn]] void fail(const juce::String& message)
{
    throw UsageError(message.toStdString());
}

// Accepts only text that from_chars consumes completely, so "1.5x", "" and text with leading
// spaces or a + sign give nothing; for floating types "inf" and "nan" parse but are rejected as
// not finite.
template <typename Number>
std::optional<Number> parseNumber(const juce::String& text)
{
    const auto utf8 = text.toStdString();
    Number value{};
    const auto* end = utf8.data() + utf8.size();
    const auto [last, error] = std::from_chars(utf8.data(), end, value);
    if (error != std::errc() || last != end || utf8.empty())
        return std::nullopt;
    if constexpr (std::is_floating_point_v<Number>)
        if (!std::isfinite(value))
            return std::nullopt;
    return value;
}

template <typename Number>
juce::String numberText(Number value)
{
    if constexpr (std::is_integral_v<Number>)
        return juce::String(value);
    else
        return host::formatNumber(static_cast<float>(value));
}

// Both bounds are inclusive: --block 0 fails with "--block 0: out of range 1 to 65536 samples",
// and --block 2.5 stops parsing at the point, giving "not a whole number".
template <typename Number>
Number numberIn(const juce::String& option, const juce::String& text, Number low, Number high, const char* unit)
{
    const auto value = parseNumber<Number>(text);
    if (!value.has_value())
        fail(option + " " + text + (std::is_integral_v<Number> ? ": not a whole number" : ": not a number"));
    if (*value < low || *value > high)
        fail(option + " " + text + ": out of range " + numberText(low) + " to " + numberText(high) + unit);
    return *value;
}

// The path with its directory resolved (links, "..") where that directory exists.
juce::String resolvedPath(const juce::File& file)
{
    // Only the directory goes through realpath; if that fails, e.g. the directory is missing, the
    // path is returned as JUCE spells it. The file name itself is kept, so a link as the last
    // component is left to sameFile's inode check.
    char buffer[PATH_MAX];
    if (::realpath(file.getParentDirectory().getFullPathName().toRawUTF8(), buffer) == nullptr)
        return file.getFullPathName();
    return juce::File(juce::String::fromUTF8(buffer)).getChildFile(file.getFileName()).getFullPathName();
}

// The same path, or two names of one existing file (a link, another spelling).
bool sameFile(const juce::File& a, const juce::File& b)
{
    // Three tests in turn: equal juce::File objects, equal paths once their directories are
    // resolved, and, when both files exist, the same device and inode. Files not yet created can
    // match only by the first two.
    if (a == b || resolvedPath(a) == resolvedPath(b))
        return true;
    struct stat first = {}, second = {};
    return ::stat(a.getFullPathName().toRawUTF8(), &first) == 0 &&
           ::stat(b.getFullPathName().toRawUTF8(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

juce::File fileFrom(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

ParameterSetting parameterSetting(const ParameterOption& option, const juce::String& text)
{
    // The layout lookup comes first, so a table ID missing from the layout is reported as such,
    // whatever the value.
    const auto* parameter = host::findParameterRange(option.id);
    if (parameter == nullptr)
        fail(juce::String("the plug-in's layout has no parameter ") + option.id);
    const auto value = parseNumber<float>(text);
    if (!value.has_value())
        fail(juce::String(option.option) + " " + text + ": not a number");
    if (!parameter->contains(*value))
        fail(juce::String(option.option) + " " + text + ": out of range " + parameter->text());
    return { option.id, *value };
}
} // namespace

Options parseArguments(const juce::StringArray& arguments)
{
    Options options;
    // Asking for help wins over anything else on the line, a bad value included.
    for (const auto& argument : arguments)
    {
        // Arguments after "--" are file names, so a file called --help there neither shows help
        // nor counts as a flag.
        if (argument == "--")
            break;
        options.showHelp = options.showHelp || argument == "-h" || argument == "--help";
        options.showVersion = options.showVersion || argument == "--version";
    }
    // Returns with every other field at its default; no file or value is checked.
    if (options.showHelp || options.showVersion)
        return options;

    CLI::App app;
    // Called with no arguments, set_help_flag removes CLI11's own help flag, which would otherwise
    // claim -h and --help.
    app.set_help_flag(); // handled above, before any value is checked
    app.allow_extras();  // an unknown option is reported below in our own words
    // Held back until the output's format is known, since their defaults and limits depend on it.
    std::optional<int> bits;
    std::optional<double> quality;

    // Each value is checked as it is met, so that the first bad one is reported,
    // and the parameters keep their command-line order (a later one wins).
    const auto option = [&](const char* name, std::function<void(const juce::String&)> take)
    {
        // trigger_on_parse runs the callback as each occurrence is read rather than after the
        // whole line, so checks happen in command-line order.
        app.add_option_function<std::string>(name, [take = std::move(take)](const std::string& value)
                                             { take(juce::String::fromUTF8(value.c_str())); })
            ->trigger_on_parse()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    };
    // Each occurrence appends a setting, so a repeated parameter appears twice in the list instead
    // of replacing the first.
    for (const auto& parameter : parameterOptions)
        option(parameter.option,
               [&](const juce::String& value) { options.parameters.push_back(parameterSetting(parameter, value)); });
    option("--tail", [&](const juce::String& value)
           { options.tailSeconds = numberIn("--tail", value, 0.0, maxTailSeconds, " seconds"); });
    option("--block", [&](const juce::String& value)
           { options.blockSize = numberIn("--block", value, 1, maxBlockSize, " samples"); });
    option("--rate", [&](const juce::String& value)
           { options.sampleRate = numberIn("--rate", value, minSampleRate, maxSampleRate, " Hz"); });
    // Only the value is checked here; whether the output format takes it waits until the format is
    // known.
    option("--bits",
           [&](const juce::String& value)
           {
               bits = parseNumber<int>(value);
               if (!bits.has_value() || (*bits != 16 && *bits != 24 && *bits != 32))
                   fail("--bits " + value + ": must be 16, 24 or 32");
           });
    option("--quality", [&](const juce::String& value) { quality = numberIn("--quality", value, 0.0, 1.0, ""); });
    // Paths are resolved against the current directory at once; whether they exist is not checked
    // here.
    option("--automation", [&](const juce::String& value) { options.automation = fileFrom(value); });
    option("--state", [&](const juce::String& value) { options.state = fileFrom(value); });
    // Kept as text, since it may be a preset name rather than a path.
    option("--preset", [&](const juce::String& value) { options.preset = value; });
    option("--save-state", [&](const juce::String& value) { options.saveState = fileFrom(value); });
    option("--plugin", [&](const juce::String& value) { options.plugin = fileFrom(value); });
    std::vector<std::string> fileArguments;
    app.add_option("files", fileArguments);

    std::vector<std::string> argv;
    for (const auto& argument : arguments)
        argv.push_back(argument.toStdString());
    std::reverse(argv.begin(), argv.end()); // CLI11 takes them last first
    try
    {
        // Runs every callback above, so a UsageError from a bad value leaves here unchanged; an
        // option ending the line without its value raises ArgumentMismatch, reported by the option
        // name before the first colon.
        app.parse(argv);
    }
    catch (const CLI::ArgumentMismatch& error)
    {
        // "--tail: 1 required TEXT missing"
        fail(juce::String(error.what()).upToFirstOccurrenceOf(":", false, false) + " needs a value");
    }
    catch (const CLI::ParseError& error)
    {
        // Line breaks become spaces so the message stays on one line.
        fail(juce::String(error.what()).replaceCharacters("\r\n", "  ") + " (see --help)");
    }
    // allow_extras leaves unknown arguments here; anything starting with - before a "--" is an
    // unknown option, named without any "=value" part, so --gain=3 reports "unknown option
    // --gain".
    for (const auto& extra : app.remaining())
    {
        if (extra == "--") // the rest are file names
            break;
        if (juce::String(extra).startsWith("-"))
            fail("unknown option " + juce::String(extra).upToFirstOccurrenceOf("=", false, false) + " (see --help)");
    }

    juce::StringArray files;
    for (const auto& name : fileArguments)
        files.add(juce::String::fromUTF8(name.c_str()));
    // One name is OUT with the demo signal as input; two are IN then OUT.
    if (files.isEmpty())
        fail("no output file given (see --help)");
    if (files.size() > 2)
        fail("too many file names: " + files.joinIntoString(" ") + " (expected [IN] OUT)");
    if (files.size() == 2)
        options.input = fileFrom(files[0]);
    options.output = fileFrom(files[files.size() - 1]);

    // Also keeps a forgotten OUT from turning the input file into the output.
    const auto format = formatForFile(options.output);
    // formatForFile goes by the output's extension; any other extension ends the parse here.
    if (!format.has_value())
        fail(files[files.size() - 1] + ": the output's name must end in .wav, .flac, .aif, .aiff, .ogg, .opus or .mp3");
    options.format = *format;
    // Without --bits the format's default applies; the depth, given or default, is then checked,
    // so --bits 32 with a .flac output fails.
    options.bits = bits.value_or(defaultBits(*format));
    if (!formatTakes(*format, options.bits))
        fail("--bits " + juce::String(options.bits) + ": " + formatName(*format) + " takes " + bitsAllowed(*format));
    // A quality given for a lossless format is refused rather than ignored.
    if (quality.has_value() && !isLossy(*format))
        fail("--quality " + numberText(*quality) + ": only .ogg, .opus and .mp3 take a quality (" +
             formatName(*format) + " is lossless)");
    options.quality = quality.value_or(defaultQuality);

    // The state must not overwrite the audio it belongs with.
    if (options.saveState.has_value())
    {
        // sameFile catches another spelling or a link of the same file as well as an identical
        // path.
        if (sameFile(*options.saveState, options.output))
            fail("--save-state " + options.saveState->getFullPathName() + ": is the output file");
        if (options.input.has_value() && sameFile(*options.saveState, *options.input))
            fail("--save-state " + options.saveState->getFullPathName() + ": is the input file");
    }
    return options;
}

Encoding encodingOf(const Options& options)
{
    return { options.format, options.bits, options.quality };
}

// Builds the help from the same table and layout ranges that parsing checks against, so the ranges
// shown match the ones enforced.
juce::String usageText(const juce::File& installedPlugin, const std::optional<juce::File>& builtPlugin)
{
    juce::String text;
    text << "Usage: brackwind-render [IN] OUT [options]\n"
         << "\n"
         << "Renders an audio file through the Brackwind VST3 plug-in, loaded as a DAW loads it.\n"
         << "IN is any audio file libsndfile decodes (WAV, also ADPCM and other encodings, RF64,\n"
         << "AIFF, FLAC, Ogg Vorbis, Opus, MP3, ...), mono or stereo, " << minSampleRate << " to " << maxSampleRate
         << " Hz. OUT is\n"
         << "a .wav, .flac, .aif, .aiff, .ogg, .opus or .mp3 file with the same channels, at IN's\n"
         << "sample rate unless --rate is given. Without IN, a built-in demo signal is rendered (a\n"
         << "few seconds of percussive bursts and a tone, stereo, 48000 Hz unless --rate). Any\n"
         << "length renders in fixed memory.\n"
         << "\n"
         << "Parameters (default: the plug-in's defaults, or the values in --state):\n";
    // A table entry whose ID the layout lacks gets no line; option and placeholder are padded to
    // 18 columns so the descriptions line up.
    for (const auto& option : parameterOptions)
        if (const auto* parameter = host::findParameterRange(option.id))
            text << "  " << (juce::String(option.option) + " " + option.placeholder).paddedRight(' ', 18)
                 << option.meaning << ", " << parameter->text() << "\n";
    text << "  --automation FILE changes during the render: lines of \"seconds parameter value\",\n"
         << "                    the parameter by ID (" << host::parameterIdList() << "),\n"
         << "                    # to the end of a line a comment; each change applies at the\n"
         << "                    first sample at or after its time, whatever --block is\n"
         << "  --state FILE      restore a saved state before the render: a state blob as written by\n"
         << "                    --save-state or stored by a host, or a .vstpreset file; the\n"
         << "                    parameter options above override it\n"
         << "  --preset NAME|FILE\n"
         << "                    restore a preset before the render (and before --state): a\n"
         << "                    .vstpreset file, or a preset's name looked up in the VST3 preset\n"
         << "                    folders (~/.vst3/presets/zil/Brackwind, then /usr/share/vst3/...,\n"
         << "                    /usr/local/share/vst3/...); the parameter options override it\n"
         << "  --save-state FILE write the plug-in's state blob after the render (not IN or OUT)\n"
         << "\n"
         << "Rendering:\n"
         << "  --tail S          seconds of silence appended so the reverb rings out (default 2)\n"
         << "  --block N         block size, 1 to " << maxBlockSize << " samples (default 512)\n"
         << "  --rate HZ         render at this rate, " << minSampleRate << " to " << maxSampleRate
         << ", resampling IN (libsoxr)\n"
         << "  --bits B          output samples: WAV 16, 24 or 32 (float, the default); FLAC and AIFF\n"
         << "                    16 or 24 (the default)\n"
         << "  --quality Q       .ogg (Vorbis), .opus and .mp3: 0 (smallest) to 1 (best), default "
         << numberText(defaultQuality) << "\n"
         << "                    (.opus takes 8000, 12000, 16000, 24000 or 48000 Hz, .mp3 at most 48000)\n"
         << "  --plugin PATH     the Brackwind.vst3 bundle to load; default: the installed\n"
         << "                    " << installedPlugin.getFullPathName() << ", else\n"
         << "                    /usr/local/lib/vst3/Brackwind.vst3 or /usr/lib/vst3/Brackwind.vst3";
    if (builtPlugin.has_value())
        text << ",\n"
             << "                    else the build's\n"
             << "                    " << builtPlugin->getFullPathName();
    text << "\n"
         << "  -h, --help        show this text\n"
         << "  --version         show the version\n"
         << "\n"
         << "OUT appears only when the render succeeds; an existing file is replaced whole. Ctrl-C\n"
         << "stops the render and leaves OUT as it was.\n"
         << "Exit status: 0 on success, 1 when the render fails, 2 for a bad command line, 130 or\n"
         << "143 when stopped by SIGINT or SIGTERM.\n";
    return text;
}
} // namespace render
