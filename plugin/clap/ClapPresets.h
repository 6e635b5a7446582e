#pragma once

// The presets the CLAP offers, as preset discovery names them (a location kind, a
// location, a load key): the factory presets inside the module (kind PLUGIN, keyed by
// name) and a user's VST3 presets (kind FILE, a .vstpreset file's path), each resolved to
// a state the plug-in takes. Files are untrusted: whatever is wrong is told, never thrown.
#include "FactoryPresetTable.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace brackwindClap
{
struct FoundPreset
{
    juce::MemoryBlock state; // a state the plug-in accepts, when error is empty
    std::string error;       // what is wrong, naming the preset
    int osError = 0;         // the system's error number when a file could not be read, else 0
    juce::Time modified;     // a file's modification time
    bool found() const { return error.empty(); }
};

// [thread-safe] The preset at a location; a FILE location is read and checked whole.
FoundPreset findPreset(std::uint32_t kind, const char* location, const char* loadKey);

// The user's VST3 preset folder under the HOME the process has now; none without a HOME.
juce::File userPresetFolder();
} // namespace brackwindClap
