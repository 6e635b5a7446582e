/*
 * Resolves a preset named by location kind, location and load key to a state the plug-in accepts.
 * A factory preset is found by name in the table and turned into a parameter state from its four
 * values. A file preset is read whole with POSIX calls and parsed as a VST3 preset. Its class must
 * be this plug-in's, and its component state is cut to the part acceptedStateSize accepts. Each
 * failure comes back as a FoundPreset whose error names the preset, plus errno when the system
 * refused.
 */
#include "ClapPresets.h"

#include "ClapExtensions.h"
#include "ClapStateCheck.h"
#include "ParameterLayout.h"
#include "VstPreset.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brackwindClap
{
namespace
{
// A result with an error message and an empty state; osError stays 0 unless a system call failed.
FoundPreset failure(const juce::String& message, int osError = 0)
{
    FoundPreset result;
    result.error = message.toStdString();
    result.osError = osError;
    return result;
}

// The state the plug-in saves for these values.
juce::MemoryBlock stateOf(const FactoryPresetEntry& preset)
{
    // The table's values are passed as their text, each paired with its parameter id.
    return parameterStateBlob({ { ParameterIds::combTime, preset.combTime },
                                { ParameterIds::dryWet, preset.dryWet },
                                { ParameterIds::feedback, preset.feedback },
                                { ParameterIds::variation, preset.variation } });
}

FoundPreset factoryPreset(const char* key)
{
    // A null key skips the loop and ends in the failure below. With duplicate names, the first
    // match in the table wins.
    for (std::size_t i = 0; key != nullptr && i < factoryPresetCount; ++i)
        if (std::strcmp(factoryPresetTable[i].name, key) == 0)
        {
            FoundPreset result;
            result.state = stateOf(factoryPresetTable[i]);
            return result;
        }
    return failure("no factory preset named \"" + juce::String(key == nullptr ? "" : key) + "\"");
}

FoundPreset systemFailure(const juce::String& path, int error)
{
    // The message joins the path and the system's text for the error, and the number is kept for
    // the host's on_error.
    return failure(path + ": " + juce::String::fromUTF8(std::strerror(error)), error);
}

// The file's bytes; read with the system's calls for their error numbers.
FoundPreset readFile(const juce::String& path)
{
    // O_CLOEXEC keeps the descriptor from leaking into processes started while it is open.
    const int fd = ::open(path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return systemFailure(path, errno);
    FoundPreset result;
    struct stat status
    {
    };
    // fstat on the open descriptor checks the same file that is then read, not whatever the path
    // names later.
    if (::fstat(fd, &status) != 0)
        result = systemFailure(path, errno);
    else if (S_ISDIR(status.st_mode))
        result = failure(path + ": a folder, not a preset file", EISDIR);
    else if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) > maximumStateSize)
        result = failure(path + ": not a Brackwind preset (not a file of a preset's size)");
    else
    {
        result.state.setSize(static_cast<std::size_t>(status.st_size));
        // st_mtime is in seconds; juce::Time takes milliseconds.
        result.modified = juce::Time(static_cast<juce::int64>(status.st_mtime) * 1000);
        std::size_t done = 0;
        while (done < result.state.getSize())
        {
            const auto read =
                ::read(fd, static_cast<char*>(result.state.getData()) + done, result.state.getSize() - done);
            // A read cut short by a signal is retried.
            if (read < 0 && errno == EINTR)
                continue;
            // A read of 0 before the buffer is full means the file got shorter since fstat, so a
            // partial preset is refused.
            if (read <= 0)
            {
                result = read < 0 ? systemFailure(path, errno) : failure(path + ": could not be read whole");
                break;
            }
            done += static_cast<std::size_t>(read);
        }
    }
    ::close(fd);
    return result;
}

FoundPreset presetFileAt(const char* location)
{
    if (location == nullptr || *location == '\0')
        return failure("a preset file location without a path");
    const auto path = juce::String::fromUTF8(location);
    auto result = readFile(path);
    if (!result.found())
        return result;
    // The file's bytes go to the parser only after the read is complete.
    const auto preset = presetFile::parseVstPreset(result.state);
    if (!preset.has_value())
        return failure(path + ": not a Brackwind preset (not a .vstpreset file, or a damaged one)");
    if (!presetFile::isBrackwindPreset(*preset))
        return failure(path + ": not a Brackwind preset (a preset of another plug-in, class " + preset->classId + ")");
    const auto& state = preset->componentState;
    // Cuts the state to the plug-in's own blob, leaving out any trailer behind it; the modified
    // time from readFile stays in the result.
    const auto size = acceptedStateSize(state.getData(), state.getSize());
    if (!size.has_value())
        return failure(path + ": not a Brackwind preset (its state is damaged)");
    result.state = juce::MemoryBlock(state.getData(), static_cast<std::size_t>(*size));
    return result;
}
} // namespace

// The location matters only for FILE and the load key only for PLUGIN; any other kind is reported
// as holding no presets.
FoundPreset findPreset(std::uint32_t kind, const char* location, const char* loadKey)
{
    if (kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN)
        return factoryPreset(loadKey);
    if (kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE)
        return presetFileAt(location);
    return failure("no presets at a location of kind " + juce::String(kind));
}

juce::File userPresetFolder()
{
    // A missing or relative HOME gives an empty File, so discovery declares no user folder.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return {};
    return presetFile::userPresetFolder(juce::File(juce::String::fromUTF8(home)));
}
} // namespace brackwindClap
