#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Loading the built plug-in bundle the way a VST3 host does.
namespace host
{
// Path of the Brackwind.vst3 bundle that the build produced.
juce::String bundlePath();

// The plug-in's description as JUCE's VST3 scanner reports it.
juce::PluginDescription describePlugin();

// A new instance of the plug-in from the bundle, prepared with the given layout
// (stereo when channels is 2, mono when 1), sample rate and block size.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin(double sampleRate = 48000.0, int blockSize = 512,
                                                      int channels = 2);

// The plug-in parameter of an instance with the given name (the plug-in names each
// parameter as its ID: "dry_wet", ...), or null.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& name);

// The plug-in's own state blob inside the state that JUCE's VST3 hosting saves for an
// instance (the component state, followed by the framework's private data).
juce::MemoryBlock componentState(juce::AudioPluginInstance& instance);

// The plug-in's own parameters, without any bypass parameter the host adds.
juce::Array<juce::AudioProcessorParameter*> ownParameters(juce::AudioPluginInstance& instance);
} // namespace host
