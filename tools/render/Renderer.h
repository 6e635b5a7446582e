#pragma once

#include "Arguments.h"
#include "AudioStreams.h"
#include "Automation.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace render
{
struct RenderJob
{
    int blockSize = 512;
    std::int64_t tailSamples = 0;              // silence appended to the input
    std::vector<ParameterSetting> parameters;  // set before the first block
    std::vector<AutomationPoint> automation;   // sorted by time
    std::function<void(double)> progress = {}; // fraction done, after each chunk
};

// Streams the input, then tailSamples of silence, through a prepared processor in
// blocks of job.blockSize (the last one shorter) into the output, a chunk of
// whole blocks at a time, so memory does not grow with the length. The output
// gets as many channels as the input, input length + tail frames; finish() is
// left to the caller. Parameters are found by name among the processor's own (not
// the host's bypass) and set as a host sets them, normalised with the plug-in's
// ranges. An automation point applies at the first sample at or after its time: a
// block with points inside it goes to the processor in pieces. Stops with Interrupted when a signal asks (see
// Interrupt.h). Throws RenderError if a parameter is missing. Returns the frames written.
std::int64_t render(juce::AudioProcessor& processor, AudioSource& input, AudioSink& output, const RenderJob& job);

// The same for samples held in memory: returns the output.
juce::AudioBuffer<float> render(juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                double sampleRate, const RenderJob& job);

// Frames per chunk for this block size: whole blocks, about 16384 frames.
int chunkFramesFor(int blockSize);
} // namespace render
