// The module's entry point: the one plug-in it holds, its descriptor and its factory,
// and the factory through which hosts index its presets.
#include "ClapPlugin.h"
#include "ClapPresetDiscovery.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <atomic>
#include <cstring>

namespace brackwindClap
{
namespace
{
const char* features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_REVERB, CLAP_PLUGIN_FEATURE_STEREO,
                           CLAP_PLUGIN_FEATURE_MONO, nullptr };
} // namespace

// The ID is stored in hosts' projects: never change it.
const clap_plugin_descriptor_t descriptor{
    CLAP_VERSION_INIT,
    "audio.zil.brackwind",
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    "",
    "",
    JucePlugin_VersionString,
    JucePlugin_Desc,
    features,
};

namespace
{
const clap_plugin_factory_t factory{
    [](const clap_plugin_factory_t*) -> std::uint32_t { return 1; },
    [](const clap_plugin_factory_t*, std::uint32_t index) -> const clap_plugin_descriptor_t*
    { return index == 0 ? &descriptor : nullptr; },
    [](const clap_plugin_factory_t*, const clap_host_t* host, const char* id) -> const clap_plugin_t*
    {
        if (host == nullptr || id == nullptr || std::strcmp(id, descriptor.id) != 0 ||
            !clap_version_is_compatible(host->clap_version))
            return nullptr;
        return (new Plugin(host))->clapPlugin();
    },
};

// Hosts may init and deinit the entry more than once: the preset discovery factory
// answers between the first init and the last deinit, never before init. The plug-in
// factory answers as it always has, for hosts that ask for it first.
std::atomic<int> initCount{ 0 };

const void* factoryFor(const char* id)
{
    if (id == nullptr)
        return nullptr;
    if (std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &factory;
    if (initCount.load() > 0 && (std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID) == 0 ||
                                 std::strcmp(id, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT) == 0))
        return &presetDiscoveryFactory;
    return nullptr;
}
} // namespace
} // namespace brackwindClap

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry{
    CLAP_VERSION_INIT,
    [](const char*)
    {
        ++brackwindClap::initCount;
        return true;
    },
    []()
    {
        if (brackwindClap::initCount.load() > 0)
            --brackwindClap::initCount;
    },
    [](const char* id) { return brackwindClap::factoryFor(id); },
};
