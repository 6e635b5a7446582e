/*
 * Runs an audio processor over the whole input and then over a tail of silence, one chunk at a
 * time. Each chunk is cut into the job's blocks, and a block is split further wherever an
 * automation point falls inside it. Fixed parameter settings are applied once before the first
 * chunk, and automation points are applied in list order as their sample is reached. After each
 * chunk is processed it goes to the output, the progress callback is told the fraction done, and
 * an interruption is checked. A second overload renders one in-memory buffer into another.
 */
#include "Renderer.h"

#include "Interrupt.h"
#include "ParameterRanges.h"
#include "RenderError.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace render
{
namespace
{
// The processor's parameters by name, resolved once so that blocks look nothing up.
class ParameterTargets
{
public:
    ParameterTargets(juce::AudioProcessor& processor, const RenderJob& job)
    {
        auto add = [&](const juce::String& id)
        {
            // An id used by several settings or points is resolved once.
            if (targets.count(id) != 0)
                return;
            // An id must be known to host::findParameterRange and also found by name on the
            // processor; failing either throws RenderError naming it.
            const auto* range = host::findParameterRange(id);
            auto* parameter = find(processor, id);
            if (range == nullptr || parameter == nullptr)
                throw RenderError(("the plug-in has no parameter " + id).toStdString());
            targets.emplace(id, Target{ parameter, range->range });
        };
        for (const auto& setting : job.parameters)
            add(setting.id);
        for (const auto& point : job.automation)
            add(point.parameter);
    }

    void set(const juce::String& id, float value) const
    {
        const auto& target = targets.at(id);
        // value is in the parameter's own units and is converted to 0..1 through its range. at()
        // would throw for an id the constructor did not resolve.
        target.parameter->setValueNotifyingHost(target.range.convertTo0to1(value));
    }

private:
    struct Target
    {
        juce::AudioProcessorParameter* parameter;
        juce::NormalisableRange<float> range;
    };

    static juce::AudioProcessorParameter* find(juce::AudioProcessor& processor, const juce::String& name)
    {
        // Matches the parameter's name, read up to 100 characters, and skips the bypass parameter.
        for (auto* parameter : processor.getParameters())
            if (parameter != processor.getBypassParameter() && parameter->getName(100) == name)
                return parameter;
        return nullptr;
    }

    std::map<juce::String, Target> targets;
};
} // namespace

int chunkFramesFor(int blockSize)
{
    constexpr int targetFrames = 16384;
    // Gives the smallest multiple of blockSize at or above 16384, or one block if blockSize is
    // larger. 512 gives 16384, 1000 gives 17000 and 20000 gives 20000.
    return blockSize * std::max(1, (targetFrames + blockSize - 1) / blockSize);
}

std::int64_t render(juce::AudioProcessor& processor, AudioSource& input, AudioSink& output, const RenderJob& job)
{
    const ParameterTargets targets(processor, job);
    for (const auto& setting : job.parameters)
        targets.set(setting.id, setting.value);

    const int channels = input.channels();
    const double sampleRate = input.sampleRate();
    const auto inputLength = input.length();
    // The input's frames plus the tail; the value returned is this total, the number of frames
    // written.
    const auto total = inputLength + job.tailSamples;
    const int chunkFrames = chunkFramesFor(job.blockSize);
    juce::AudioBuffer<float> chunk(channels, chunkFrames);
    juce::MidiBuffer midi;
    auto nextPoint = job.automation.begin();
    // A change applies at the first sample at or after its time. The allowance keeps a time
    // like 0.1 s, which is not exact in binary, on its sample.
    const auto frameOf = [sampleRate](const AutomationPoint& point)
    { return static_cast<std::int64_t>(std::ceil(point.time * sampleRate - 1e-6)); };

    for (std::int64_t chunkStart = 0; chunkStart < total; chunkStart += chunkFrames)
    {
        // Checked once per chunk, before any reading or processing for it.
        throwIfInterrupted();
        const int length = static_cast<int>(std::min<std::int64_t>(chunkFrames, total - chunkStart));
        // The frames this chunk takes from the input; the rest is cleared as tail. With an input
        // of 40000 and chunks of 16384, the chunk at 32768 reads 7232 and clears 9152.
        const int fromInput = static_cast<int>(std::clamp<std::int64_t>(inputLength - chunkStart, 0, length));
        if (fromInput > 0)
            input.read(chunk.getArrayOfWritePointers(), fromInput);
        for (int channel = 0; channel < channels; ++channel)
            chunk.clear(channel, fromInput, length - fromInput);

        // Chunks hold whole blocks, so blocks start where they would without chunks. A block
        // with changes inside it is processed in pieces, each change at its sample.
        for (int offset = 0; offset < length; offset += job.blockSize)
        {
            const int blockEnd = offset + std::min(job.blockSize, length - offset);
            for (int pieceStart = offset; pieceStart < blockEnd;)
            {
                const auto frame = chunkStart + pieceStart;
                // Applies each point due at or before this frame, all of them before the piece
                // that starts here is processed.
                for (; nextPoint != job.automation.end() && frameOf(*nextPoint) <= frame; ++nextPoint)
                    targets.set(nextPoint->parameter, nextPoint->value);
                // A piece ends at the next point's sample if that falls inside the block. At 48000
                // Hz, a point at 0.005 s lands on frame ceil(240 − 1e-6) = 240, so a 512-frame
                // block at 0 runs as 0–240 and then 240–512.
                const int pieceEnd =
                    nextPoint == job.automation.end()
                        ? blockEnd
                        : static_cast<int>(std::min<std::int64_t>(blockEnd, frameOf(*nextPoint) - chunkStart));

                // This buffer refers to the chunk's own memory, so processing it changes the chunk
                // in place.
                juce::AudioBuffer<float> piece(chunk.getArrayOfWritePointers(), channels, pieceStart,
                                               pieceEnd - pieceStart);
                processor.processBlock(piece, midi);
                // The processor gets no MIDI; clearing drops anything it wrote into the buffer
                // before the next piece.
                midi.clear();
                pieceStart = pieceEnd;
            }
        }

        // Writes the whole chunk, tail frames included; length is shorter than chunkFrames only
        // for the last chunk.
        output.write(chunk.getArrayOfReadPointers(), length);
        if (job.progress)
            job.progress(static_cast<double>(chunkStart + length) / static_cast<double>(total));
    }
    return total;
}

juce::AudioBuffer<float> render(juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                double sampleRate, const RenderJob& job)
{
    BufferSource source(input, sampleRate);
    BufferSink sink(input.getNumChannels());
    render(processor, source, sink, job);
    // The sink is finished before its samples are taken.
    sink.finish();
    return std::move(sink.samples());
}
} // namespace render
