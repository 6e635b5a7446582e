#include "PresetBuilder.h"

#include "Acoustics.h"
#include "ParameterLayout.h"
#include "PluginHost.h"
#include "VstPreset.h"

#include <stdexcept>

namespace presets
{
namespace
{
constexpr int blockSize = 512;
// A new instance starts at the default comb_time and its delays glide to the
// preset's; the impulse goes in once they have arrived.
constexpr double settleSeconds = 5.0;
// Where a frozen preset's loops are filled: just below the freeze.
constexpr float primingFeedback = 0.999f;
constexpr double primingSeconds = 2.0;
// Width is measured on the reverb after the impulse itself.
constexpr double widthStartSeconds = 0.001;

// Runs length samples through the instance; the input is silent but for a unit
// impulse in both channels at the first sample when impulse is set.
void process(juce::AudioPluginInstance& instance, int length, bool impulse, std::vector<float>* left,
             std::vector<float>* right)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < length; done += blockSize)
    {
        const int count = std::min(blockSize, length - done);
        buffer.setSize(2, count, false, false, true);
        buffer.clear();
        if (impulse && done == 0)
        {
            buffer.setSample(0, 0, 1.0f);
            buffer.setSample(1, 0, 1.0f);
        }
        instance.processBlock(buffer, midi);
        if (left != nullptr && right != nullptr)
            for (int i = 0; i < count; ++i)
            {
                left->push_back(buffer.getSample(0, i));
                right->push_back(buffer.getSample(1, i));
            }
    }
}
} // namespace

juce::MemoryBlock applyPreset(juce::AudioPluginInstance& instance, const FactoryPreset& preset)
{
    host::restoreState(instance, presetStateBlob(preset), preset.name);
    auto blob = host::pluginState(instance);

    const auto values = valuesInStateBlob(blob);
    const std::pair<const char*, float> expected[] = { { ParameterIds::dryWet, preset.dryWet },
                                                       { ParameterIds::variation, preset.variation },
                                                       { ParameterIds::combTime, preset.combTime },
                                                       { ParameterIds::feedback, preset.feedback } };
    for (const auto& [id, value] : expected)
    {
        const auto* held = values.getVarPointer(id);
        if (held == nullptr || static_cast<float>(*held) != value)
            throw std::runtime_error(("preset \"" + preset.name + "\": the plug-in holds " + id + " = " +
                                      (held == nullptr ? juce::String("nothing") : held->toString()) + ", not " +
                                      juce::String(value))
                                         .toStdString());
    }
    return blob;
}

juce::MemoryBlock vstPresetFor(juce::AudioPluginInstance& instance, const juce::MemoryBlock& stateBlob)
{
    // The VST3 wrapper's own preset puts data of its own after the blob in 'Comp';
    // the file keeps its class ID and controller chunk and holds the bare blob.
    const auto written = presetFile::parseVstPreset(host::vst3Preset(instance));
    if (!written.has_value())
        throw std::runtime_error("the plug-in's VST3 preset support wrote no preset");
    auto preset = *written;
    preset.componentState = stateBlob;
    return presetFile::writeVstPreset(preset);
}

juce::String vstPresetFileName(const FactoryPreset& preset)
{
    return preset.name + ".vstpreset";
}

Measurement measurePreset(const juce::File& bundle, const FactoryPreset& preset)
{
    // A fresh instance: the saved state does not reach into the delay lines, so an
    // earlier preset's tail would stay in them.
    const auto plugin = host::loadPlugin(bundle, measurementRate, blockSize, 2);
    auto& instance = *plugin;
    // The reverb alone: the dry part would only add the impulse itself.
    auto wet = preset;
    wet.dryWet = 1.0f;
    const bool frozen = preset.feedback >= 1.0f;
    std::vector<float> left, right;
    if (frozen)
    {
        auto priming = wet;
        priming.feedback = primingFeedback;
        applyPreset(instance, priming);
        process(instance, static_cast<int>(settleSeconds * measurementRate), false, nullptr, nullptr);
        process(instance, static_cast<int>(primingSeconds * measurementRate), true, nullptr, nullptr);
        applyPreset(instance, wet);
        process(instance, static_cast<int>(measurementSeconds * measurementRate), false, &left, &right);
    }
    else
    {
        applyPreset(instance, wet);
        process(instance, static_cast<int>(settleSeconds * measurementRate), false, nullptr, nullptr);
        process(instance, static_cast<int>(measurementSeconds * measurementRate), true, &left, &right);
    }

    Measurement result;
    result.rt60 = reverberationTime(left, right, measurementRate);
    const auto width = stereoWidth(left, right, static_cast<std::size_t>(widthStartSeconds * measurementRate));
    result.sideToMid = width.sideToMid;
    result.correlation = width.correlation;
    return result;
}
} // namespace presets
