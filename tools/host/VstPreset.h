#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace host
{
// A .vstpreset file: the header names the audio module's class ID; the 'Comp'
// chunk holds the component's state (Brackwind's state blob), the 'Cont' chunk
// the edit controller's.
struct VstPreset
{
    juce::String classId; // 32 hexadecimal digits, as the file spells them
    juce::MemoryBlock componentState;
    std::optional<juce::MemoryBlock> controllerState;
};

// Reads a preset file's content. Nothing for data that is not a well-formed
// .vstpreset (wrong header, chunk list or chunk outside the data, no 'Comp').
std::optional<VstPreset> parseVstPreset(const juce::MemoryBlock& data);

// The file content: header, 'Comp', 'Cont' (when present), then the chunk list.
juce::MemoryBlock writeVstPreset(const VstPreset& preset);

// Where VST3 hosts on Linux look for Brackwind's presets, the user's folder first:
// ~/.vst3/presets/zil/Brackwind, /usr/share/..., /usr/local/share/...
juce::Array<juce::File> presetFolders(const juce::File& home);

// The presets this build generated (found after the installed ones), when the program
// runs from its build tree.
std::optional<juce::File> builtPresetFolder();

// The names of the presets in the folders (file names without .vstpreset),
// each once, sorted.
juce::StringArray presetNames(const juce::Array<juce::File>& folders);

// A preset given on the command line: a .vstpreset file (a path, or a name ending
// in .vstpreset), else a preset name looked up in the folders in order, ignoring
// case. Throws Error, listing the presets found, when there is none.
juce::File findPreset(const juce::String& nameOrFile, const juce::Array<juce::File>& folders);

// The content of a .vstpreset file. Throws Error if it cannot be read or is
// not a well-formed preset.
juce::MemoryBlock readPresetFile(const juce::File& file);
} // namespace host
