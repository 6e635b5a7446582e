#include "PluginHost.h"

#include "BuildTree.h"
#include "HostError.h"
#include "ParameterLayout.h"
#include "StateBlob.h"
#include "VstPreset.h"

#include <cstring>
#include <limits>
#include <optional>

namespace host
{
namespace
{
// JUCE's VST3 host keeps an instance's state as this element, with the
// component's own state in base64 under "IComponent".
constexpr const char* hostStateTag = "VST3PluginState";
constexpr const char* componentStateTag = "IComponent";

// The plug-in's blob: 4-byte magic, 4-byte length n, n bytes of XML, a zero byte.
constexpr juce::uint32 blobMagic = 0x21324356;
constexpr size_t blobHeaderSize = 8;

bool isPreset(const juce::MemoryBlock& data)
{
    return data.getSize() >= 4 && std::memcmp(data.getData(), "VST3", 4) == 0;
}

[[noreturn]] void fail(const juce::String& message)
{
    throw Error(message.replaceCharacters("\r\n", "  ").toStdString());
}

// The plug-in's blob out of a VST3 component state: the wrapper appends data of
// its own after the blob, whose length field says where it ends.
juce::MemoryBlock blobOfComponentState(juce::MemoryBlock blob)
{
    const auto* bytes = static_cast<const char*>(blob.getData());
    if (blob.getSize() > blobHeaderSize && juce::ByteOrder::littleEndianInt(bytes) == blobMagic)
    {
        const auto length = size_t{ juce::ByteOrder::littleEndianInt(bytes + 4) } + blobHeaderSize + 1;
        if (length <= blob.getSize())
            blob.setSize(length);
    }
    return blob;
}

// Whether the plug-in takes this blob: the plug-in's own parser and framing
// checks, and the root element it looks for.
bool pluginAccepts(const juce::MemoryBlock& blob)
{
    if (blob.getSize() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return false;
    const auto xml = parseStateXml(blob.getData(), static_cast<int>(blob.getSize()));
    return xml != nullptr && isParameterTree(*xml);
}

bool restorePreset(juce::AudioPluginInstance& instance, const juce::MemoryBlock& data)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        explicit Visitor(const juce::MemoryBlock& presetData)
            : preset(presetData)
        {
        }
        void visitVST3Client(const VST3Client& client) override { restored = client.setPreset(preset); }

        const juce::MemoryBlock& preset;
        bool restored = false;
    };
    Visitor visitor(data);
    instance.getExtensions(visitor);
    return visitor.restored;
}
} // namespace

juce::File installedPluginPath(const juce::File& home)
{
    return home.getChildFile(".vst3/Brackwind.vst3");
}

juce::Array<juce::File> systemPluginPaths()
{
    return { juce::File("/usr/local/lib/vst3/Brackwind.vst3"), juce::File("/usr/lib/vst3/Brackwind.vst3") };
}

juce::File defaultPluginPath(const juce::File& home, const juce::Array<juce::File>& system)
{
    // The user's install, then a system-wide one (the Debian package's), then the build's.
    if (installedPluginPath(home).isDirectory())
        return installedPluginPath(home);
    for (const auto& installed : system)
        if (installed.isDirectory())
            return installed;
    return builtPluginPath().value_or(system.isEmpty() ? juce::File() : system.getLast());
}

std::optional<juce::File> builtPluginPath()
{
    return inBuildTree(BRACKWIND_BUILD_VST3_BUNDLE);
}

std::unique_ptr<juce::AudioPluginInstance> loadPlugin(const juce::File& bundle, double sampleRate, int blockSize,
                                                      int channels)
{
    const auto path = bundle.getFullPathName();
    if (!bundle.exists())
        fail("plug-in " + path + ": no such bundle");

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, path);
    if (found.isEmpty())
        fail("plug-in " + path + ": not a loadable VST3 bundle");

    juce::String error;
    auto instance = format.createInstanceFromDescription(*found[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        fail("plug-in " + path + ": " + (error.isEmpty() ? juce::String("could not be instantiated") : error));

    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(set);
    layout.outputBuses.add(set);
    if (!instance->setBusesLayout(layout))
        fail("plug-in " + path + ": refuses " + set.getDescription() + " in and out");

    // Offline, as a DAW's bounce: the plug-in may take its time per block.
    instance->setNonRealtime(true);
    instance->setRateAndBufferSizeDetails(sampleRate, blockSize);
    instance->prepareToPlay(sampleRate, blockSize);
    return instance;
}

void restoreState(juce::AudioPluginInstance& instance, const juce::MemoryBlock& data, const juce::String& sourceName)
{
    // The plug-in ignores a state it refuses without a word; here that is an error,
    // found with the same checks before the state is handed over.
    const auto refused = [&]
    { fail("state " + sourceName + ": holds a Brackwind state the plug-in refuses (damaged)"); };
    if (isPreset(data))
    {
        const auto preset = presetFile::parseVstPreset(data);
        if (!preset.has_value())
            fail("state " + sourceName + ": a .vstpreset file without a plug-in state");
        if (!pluginAccepts(blobOfComponentState(preset->componentState)))
            refused();
        if (!restorePreset(instance, data))
            fail("state " + sourceName + ": the plug-in does not accept this preset");
        return;
    }

    const auto xml = data.getSize() <= static_cast<size_t>(std::numeric_limits<int>::max())
                         ? parseStateXml(data.getData(), static_cast<int>(data.getSize()))
                         : nullptr;
    if (xml == nullptr)
        fail("state " + sourceName + ": not a saved Brackwind state or .vstpreset file");

    if (xml->hasTagName(hostStateTag))
    {
        const auto* component = xml->getChildByName(componentStateTag);
        juce::MemoryBlock blob;
        if (component == nullptr || !blob.fromBase64Encoding(component->getAllSubText()) ||
            !pluginAccepts(blobOfComponentState(blob)))
            refused();
        instance.setStateInformation(data.getData(), static_cast<int>(data.getSize()));
        return;
    }
    if (!isParameterTree(*xml))
        fail("state " + sourceName + ": holds <" + xml->getTagName() + ">, not Brackwind's <" + parameterTreeType +
             ">");

    // The plug-in's own blob is its component state: hand it over the way JUCE's
    // host restores one, which also brings the controller's parameters in line.
    juce::XmlElement state(hostStateTag);
    state.createNewChildElement(componentStateTag)->addTextElement(data.toBase64Encoding());
    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary(state, hostState);
    instance.setStateInformation(hostState.getData(), static_cast<int>(hostState.getSize()));
}

juce::MemoryBlock pluginState(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation(hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), static_cast<int>(hostState.getSize()));
    const auto* component = xml != nullptr ? xml->getChildByName(componentStateTag) : nullptr;
    juce::MemoryBlock blob;
    if (component == nullptr || !blob.fromBase64Encoding(component->getAllSubText()))
        fail("the plug-in did not give its state");
    return blobOfComponentState(blob);
}

juce::MemoryBlock vst3Preset(juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client(const VST3Client& client) override { preset = client.getPreset(); }
        juce::MemoryBlock preset;
    };
    Visitor visitor;
    instance.getExtensions(visitor);
    return visitor.preset;
}
} // namespace host
