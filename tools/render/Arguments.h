#pragma once

#include "OutputFile.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace render
{
// A parameter value from the command line or a state file, in the parameter's own units.
struct ParameterSetting
{
    juce::String id;
    float value = 0.0f;
};

struct Options
{
    bool showHelp = false;
    bool showVersion = false;

    std::optional<juce::File> input; // none: render the demo signal
    juce::File output;

    std::vector<ParameterSetting> parameters; // in command-line order; a later one wins
    double tailSeconds = 2.0;
    int blockSize = 512;
    std::optional<int> sampleRate;       // none: the input's rate
    FileFormat format = FileFormat::wav; // from the output's extension
    int bits = 32;                       // 32 is float; the format's default unless --bits (0: lossy)
    double quality = defaultQuality;     // --quality, for the lossy formats

    std::optional<juce::File> automation;
    std::optional<juce::File> state;
    std::optional<juce::String> preset; // a factory preset's name or a .vstpreset file
    std::optional<juce::File> saveState;
    std::optional<juce::File> plugin; // none: defaultPluginPath()
};

inline constexpr double maxTailSeconds = 3600.0;
inline constexpr int maxBlockSize = 65536;
inline constexpr int minSampleRate = 8000;
inline constexpr int maxSampleRate = 384000;

// How the output is encoded.
Encoding encodingOf(const Options& options);

// Parses the arguments after the program name (with CLI11). Relative paths are
// taken from the current directory. Throws UsageError with a one-line message.
Options parseArguments(const juce::StringArray& arguments);

// The --help text, with the two places --plugin looks by default.
juce::String usageText(const juce::File& installedPlugin, const std::optional<juce::File>& builtPlugin);
} // namespace render
