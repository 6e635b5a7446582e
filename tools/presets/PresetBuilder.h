#pragma once

#include "FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

// Turns factory presets into files through the built plug-in, loaded as a DAW loads it.
namespace presets
{
// Sets the instance to the preset (through the plug-in's own state, so that every
// value arrives exactly) and returns the state blob the plug-in then gives.
// Throws std::runtime_error if the plug-in holds any other value afterwards.
juce::MemoryBlock applyPreset(juce::AudioPluginInstance& instance, const FactoryPreset& preset);

// The .vstpreset content for the instance's current state: the class ID and the
// controller's chunk as the plug-in's VST3 preset support writes them, the 'Comp'
// chunk exactly the plug-in's state blob.
juce::MemoryBlock vstPresetFor(juce::AudioPluginInstance& instance, const juce::MemoryBlock& stateBlob);

// "<name>.vstpreset"
juce::String vstPresetFileName(const FactoryPreset& preset);

struct Measurement
{
    std::optional<double> rt60; // none: holds (frozen) or decays too slowly to measure
    double sideToMid = 0.0;
    double correlation = 1.0;
};

inline constexpr double measurementRate = 48000.0;
inline constexpr double measurementSeconds = 30.0;

// Renders a unit impulse in both channels through a fresh instance of the bundle
// set to the preset, fully wet (once its delays have glided to the preset's),
// stereo at measurementRate, and measures the reverb's response. A
// frozen preset is first fed the impulse just below the freeze, so that its loops
// hold something.
Measurement measurePreset(const juce::File& bundle, const FactoryPreset& preset);
} // namespace presets
