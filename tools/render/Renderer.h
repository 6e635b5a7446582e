#pragma once

#include "Arguments.h"
#include "Automation.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

namespace render
{
struct RenderJob
{
    int blockSize = 512;
    int tailSamples = 0;                       // silence appended to the input
    std::vector<ParameterSetting> parameters;  // set before the first block
    std::vector<AutomationPoint> automation;   // sorted by time
    std::function<void(double)> progress = {}; // fraction done, after each block
};

// Runs the input, then tailSamples of silence, through a prepared processor in
// blocks of job.blockSize (the last one shorter), and returns the output: as many
// channels as the input, input length + tail samples. Parameters are found by
// name among the processor's own (not the host's bypass) and set as a host sets
// them, normalised with the plug-in's ranges. An automation point applies before
// the first block that starts at or after its time. Throws RenderError if a
// parameter is missing.
juce::AudioBuffer<float> render(juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                double sampleRate, const RenderJob& job);
} // namespace render
