#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>

namespace host
{
// Where the plug-in is installed for the user with this home: ~/.vst3/Brackwind.vst3.
juce::File installedPluginPath(const juce::File& home);
// The bundle this build produces, when the program runs from its build tree.
std::optional<juce::File> builtPluginPath();
// The system-wide bundles, in the order they are looked for:
// /usr/local/lib/vst3/Brackwind.vst3, /usr/lib/vst3/Brackwind.vst3 (the Debian package's).
juce::Array<juce::File> systemPluginPaths();
// The first installed bundle of ~/.vst3 and the system-wide ones, else the built one;
// outside a build tree, the last system-wide one (which a load then reports missing).
juce::File defaultPluginPath(const juce::File& home, const juce::Array<juce::File>& system = systemPluginPaths());

// Loads the VST3 bundle as a DAW does and prepares it for an offline render with
// the given rate, block size and channels (1: mono in and out, 2: stereo).
// Throws Error if the bundle does not load or refuses the layout.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(const juce::File& bundle, double sampleRate, int blockSize,
                                                      int channels);

// Restores a saved state: the plug-in's own state blob (from --save-state, or
// the component state a host stores), a state that a JUCE host saved for the
// instance, or a .vstpreset file. Throws Error, naming sourceName, for data
// that is none of these.
void restoreState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& data, const juce::String& sourceName);

// The plug-in's own state blob, as its getStateInformation writes it.
juce::MemoryBlock pluginState(juce::AudioPluginInstance& instance);

// The .vstpreset the VST3 writes for the instance's current state (its own preset
// support, as a VST3 host saves a preset); empty if it writes none.
juce::MemoryBlock vst3Preset(juce::AudioPluginInstance& instance);
} // namespace host
