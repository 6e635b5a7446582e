#pragma once

// Finding the presets a user names on the command line, in the folders where VST3 hosts
// keep them; the files themselves are read by the shared reader (vstpreset/).
#include "VstPreset.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace host
{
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
