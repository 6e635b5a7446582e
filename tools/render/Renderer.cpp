#include "Renderer.h"

#include "ParameterRanges.h"
#include "RenderError.h"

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
            if (targets.count(id) != 0)
                return;
            const auto* range = findParameterRange(id);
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
        for (auto* parameter : processor.getParameters())
            if (parameter != processor.getBypassParameter() && parameter->getName(100) == name)
                return parameter;
        return nullptr;
    }

    std::map<juce::String, Target> targets;
};
} // namespace

juce::AudioBuffer<float> render(juce::AudioProcessor& processor, const juce::AudioBuffer<float>& input,
                                double sampleRate, const RenderJob& job)
{
    const ParameterTargets targets(processor, job);
    for (const auto& setting : job.parameters)
        targets.set(setting.id, setting.value);

    const int channels = input.getNumChannels();
    const int inputLength = input.getNumSamples();
    const int total = inputLength + job.tailSamples;
    juce::AudioBuffer<float> output(channels, total);
    for (int channel = 0; channel < channels; ++channel)
    {
        output.copyFrom(channel, 0, input, channel, 0, inputLength);
        output.clear(channel, inputLength, job.tailSamples);
    }

    juce::MidiBuffer midi;
    auto nextPoint = job.automation.begin();
    for (int start = 0; start < total; start += job.blockSize)
    {
        // The allowance keeps a time like 0.1 s, which is not exact in binary, on its boundary.
        for (; nextPoint != job.automation.end() && nextPoint->time * sampleRate <= start + 1e-6; ++nextPoint)
            targets.set(nextPoint->parameter, nextPoint->value);

        const int length = std::min(job.blockSize, total - start);
        juce::AudioBuffer<float> block(output.getArrayOfWritePointers(), channels, start, length);
        processor.processBlock(block, midi);
        midi.clear();

        if (job.progress)
            job.progress(static_cast<double>(start + length) / total);
    }
    return output;
}
} // namespace render
