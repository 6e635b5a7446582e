#pragma once

// The one reader and writer of .vstpreset files, shared by the plug-in's CLAP (which
// offers and loads a user's VST3 presets) and the tools (the renderer reads them, the
// preset generator writes them). Files come from anywhere: the reader trusts nothing in them.
#include <juce_core/juce_core.h>

#include <optional>

namespace presetFile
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

inline constexpr const char* extension = ".vstpreset";

// Brackwind's audio module class: 0xABCDEF01 0x9182FAEB "Zilq" "Brak".
inline constexpr const char* brackwindClassId = "ABCDEF019182FAEB5A696C714272616B";

// Reads a preset file's content. Nothing for data that is not a well-formed
// .vstpreset (wrong header, chunk list or chunk outside the data, no 'Comp').
std::optional<VstPreset> parseVstPreset(const juce::MemoryBlock& data);

// The file content: header, 'Comp', 'Cont' (when present), then the chunk list.
juce::MemoryBlock writeVstPreset(const VstPreset& preset);

// Whether the preset is for Brackwind's audio module (the class ID in either case).
bool isBrackwindPreset(const VstPreset& preset);

// The folder where VST3 hosts keep this user's Brackwind presets:
// ~/.vst3/presets/zil/Brackwind.
juce::File userPresetFolder(const juce::File& home);
// The system-wide folders after it: /usr/share/..., /usr/local/share/...
juce::Array<juce::File> systemPresetFolders();
} // namespace presetFile
