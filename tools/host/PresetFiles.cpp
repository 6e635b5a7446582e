/*
 * Finds and reads the preset files named on the command line. presetFolders puts the user's folder
 * ahead of the system ones, and presetNames and findPreset scan those folders in that order for
 * files with the preset extension. readPresetFile loads a file and keeps it only if parseVstPreset
 * accepts it. Failed lookups throw Error naming the path, or listing the preset names found.
 */
#include "PresetFiles.h"

#include "BuildTree.h"
#include "FileContents.h"
#include "HostError.h"

namespace host
{
namespace
{
bool isPresetFile(const juce::File& file)
{
    // existsAsFile keeps out a directory that happens to end in the preset extension.
    return file.existsAsFile() && file.hasFileExtension(presetFile::extension);
}

juce::String presetPattern()
{
    return juce::String("*") + presetFile::extension;
}
} // namespace

juce::Array<juce::File> presetFolders(const juce::File& home)
{
    auto folders = presetFile::systemPresetFolders();
    // The user's folder goes first, so findPreset returns the user's copy when a system folder
    // holds a preset of the same name.
    folders.insert(0, presetFile::userPresetFolder(home));
    return folders;
}

std::optional<juce::File> builtPresetFolder()
{
    return inBuildTree(BRACKWIND_BUILD_PRESET_DIR);
}

juce::StringArray presetNames(const juce::Array<juce::File>& folders)
{
    juce::StringArray names;
    for (const auto& folder : folders)
        for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, presetPattern()))
            names.addIfNotAlreadyThere(file.getFileNameWithoutExtension(), true);
    names.sortNatural();
    return names;
}

juce::File findPreset(const juce::String& nameOrFile, const juce::Array<juce::File>& folders)
{
    const auto asFile = juce::File::getCurrentWorkingDirectory().getChildFile(nameOrFile);
    // A slash or the extension makes the argument a path, resolved from the working directory:
    // "presets/Hall" is a path, and "Hall" is looked up as a name.
    if (nameOrFile.containsChar('/') || nameOrFile.endsWithIgnoreCase(presetFile::extension))
    {
        if (!asFile.existsAsFile())
            throw Error(("preset " + asFile.getFullPathName() + ": no such file").toStdString());
        return asFile;
    }

    for (const auto& folder : folders)
    {
        // The exact spelling is tried first, and only then the folder is scanned
        // case-insensitively for a differently cased file of that name.
        const auto exact = folder.getChildFile(nameOrFile + presetFile::extension);
        if (isPresetFile(exact))
            return exact;
        for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, presetPattern()))
            if (file.getFileNameWithoutExtension().equalsIgnoreCase(nameOrFile))
                return file;
    }

    const auto names = presetNames(folders);
    throw Error(
        ("no preset named \"" + nameOrFile + "\"" +
         (names.isEmpty() ? juce::String(" (no presets installed)") : " (presets: " + names.joinIntoString(", ") + ")"))
            .toStdString());
}

juce::MemoryBlock readPresetFile(const juce::File& file)
{
    auto data = readFileData(file, "preset");
    // The parsed preset is discarded: this only checks the file is well formed and returns its raw
    // bytes.
    if (!presetFile::parseVstPreset(data).has_value())
        throw Error(("preset " + file.getFullPathName() + ": not a .vstpreset file").toStdString());
    return data;
}
} // namespace host
