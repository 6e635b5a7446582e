/*
 * Helpers that load the built bundle through JUCE's VST3 hosting. describePlugin scans the bundle,
 * loadPlugin builds a prepared instance from that description, and the remaining helpers read an
 * instance's parameters or pull the component's own state out of JUCE's saved host state.
 */
#include "HostSupport.h"

#include <stdexcept>

namespace host
{
juce::String bundlePath()
{
    return BRACKWIND_VST3_BUNDLE;
}

juce::PluginDescription describePlugin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, bundlePath());
    // Anything other than exactly one plug-in in the bundle throws, so callers may rely on
    // found[0].
    if (found.size() != 1)
        throw std::runtime_error("expected one plug-in in " + bundlePath().toStdString() + ", found " +
                                 std::to_string(found.size()));
    return *found[0];
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(double sampleRate, int blockSize, int channels)
{
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription(describePlugin(), sampleRate, blockSize, error);
    if (instance == nullptr)
        throw std::runtime_error("could not load the plug-in: " + error.toStdString());

    // Any channel count other than 1 gives stereo.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    // The layout is set before prepareToPlay, so the instance prepares with the buses it will run
    // with.
    if (!instance->setBusesLayout(layout))
        throw std::runtime_error("the plug-in refused the layout");
    instance->setRateAndBufferSizeDetails(sampleRate, blockSize);
    instance->prepareToPlay(sampleRate, blockSize);
    return instance;
}

juce::MemoryBlock componentState(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation(hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    juce::MemoryBlock component;
    // JUCE's state is an XML document whose IComponent element holds the component state as
    // base64. A missing document, a missing element or a failed decode throws, so callers never
    // get an empty block silently.
    if (xml == nullptr || xml->getChildByName("IComponent") == nullptr ||
        !component.fromBase64Encoding(xml->getChildByName("IComponent")->getAllSubText()))
        throw std::runtime_error("the host state holds no component state");
    return component;
}

juce::Array<juce::AudioProcessorParameter*> ownParameters(juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter())
            result.add(parameter);
    return result;
}

juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& instance, const juce::String& name)
{
    // Names are compared at up to 100 characters. The first match wins, and null is returned when
    // none matches.
    for (auto* parameter : ownParameters(instance))
        if (parameter->getName(100) == name)
            return parameter;
    return nullptr;
}
} // namespace host
