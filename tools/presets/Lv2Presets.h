#pragma once

#include "FactoryPresets.h"

#include <juce_core/juce_core.h>

#include <vector>

// The factory presets as LV2 presets, in the form JUCE's LV2 wrapper restores:
// the state property <plugin URI>:StateString holding the plug-in's state blob in
// JUCE's base-64 text (what the wrapper itself stores), applied through the
// plug-in's state interface.
namespace presets
{
struct Lv2Preset
{
    FactoryPreset preset;
    juce::MemoryBlock stateBlob;
};

// "urn:zil:brackwind:preset:long-hall"
juce::String lv2PresetUri(const juce::String& pluginUri, const juce::String& presetName);

// presets.ttl: every preset with its label, description and state.
juce::String lv2PresetsTtl(const juce::String& pluginUri, const std::vector<Lv2Preset>& presets);

// The manifest with the presets listed (each pointing to presets.ttl), replacing
// the list an earlier run added, so that running again changes nothing. The
// framework's unnamed program, which its wrapper lists as a preset, is left out.
juce::String manifestWithPresets(const juce::String& manifest, const juce::String& pluginUri,
                                 const std::vector<Lv2Preset>& presets);
} // namespace presets
