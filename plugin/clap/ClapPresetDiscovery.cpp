/*
 * Serves the host's preset crawl through one provider. The factory builds a Provider for an
 * indexer whose id and CLAP version match. The Provider fills a CLAP provider struct whose
 * provider_data points back to itself, so each static callback finds its object through from().
 * The host must call init first: it declares the .vstpreset file type, the factory location inside
 * the module and the user folder if that folder exists. get_metadata then lists the table's
 * factory presets, or reads one file through findPreset and describes it. destroy deletes the
 * object.
 */
#include "ClapPresetDiscovery.h"

#include "ClapPlugin.h"
#include "ClapPresets.h"
#include "VstPreset.h"

#include <cstring>
#include <string>

namespace brackwindClap
{
namespace
{
// The id here is what the factory's create compares the requested id against; the vendor is the
// plug-in's manufacturer.
const clap_preset_discovery_provider_descriptor_t providerDescriptor{
    CLAP_VERSION_INIT,
    "audio.zil.brackwind.presets",
    "Brackwind presets",
    JucePlugin_Manufacturer,
};

class Provider
{
public:
    // Only a reference to the host's indexer is kept, so init relies on the indexer still being
    // there when the host calls it.
    explicit Provider(const clap_preset_discovery_indexer_t& hostIndexer)
        : indexer(hostIndexer)
    {
        provider.desc = &providerDescriptor;
        provider.provider_data = this;
        provider.init = [](const clap_preset_discovery_provider_t* p) { return from(p).init(); };
        // Frees the Provider made with new in the factory; the provider struct lives inside it, so
        // the host may make no call on it afterwards.
        provider.destroy = [](const clap_preset_discovery_provider_t* p) { delete &from(p); };
        // A null receiver is refused with false before anything is read.
        provider.get_metadata = [](const clap_preset_discovery_provider_t* p, std::uint32_t kind, const char* location,
                                   const clap_preset_discovery_metadata_receiver_t* receiver)
        { return receiver != nullptr && from(p).metadata(kind, location, *receiver); };
        // The provider offers no extensions.
        provider.get_extension = [](const clap_preset_discovery_provider_t*, const char*) -> const void*
        { return nullptr; };
    }

    const clap_preset_discovery_provider_t* clapProvider() const { return &provider; }

private:
    static Provider& from(const clap_preset_discovery_provider_t* p)
    {
        return *static_cast<Provider*>(p->provider_data);
    }

    bool init()
    {
        // Without both declare calls nothing can be declared, so init fails instead of offering a
        // provider with no locations.
        if (indexer.declare_filetype == nullptr || indexer.declare_location == nullptr)
            return false;
        // The extension is passed from its second character on.
        const clap_preset_discovery_filetype_t vstPreset{ "VST3 preset", "A Brackwind preset saved by a VST3 host",
                                                          presetFile::extension + 1 };
        indexer.declare_filetype(&indexer, &vstPreset);
        // Factory presets live inside the module, so this location is of kind PLUGIN and has no
        // path.
        const clap_preset_discovery_location_t factory{ CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT,
                                                        "Brackwind factory presets",
                                                        CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr };
        indexer.declare_location(&indexer, &factory);
        // Only where it exists: a host reports a folder that is not there as an error.
        const auto folder = userPresetFolder();
        if (folder.isDirectory())
        {
            userFolder = folder.getFullPathName().toStdString();
            const clap_preset_discovery_location_t user{ CLAP_PRESET_DISCOVERY_IS_USER_CONTENT,
                                                         "Brackwind user presets", CLAP_PRESET_DISCOVERY_LOCATION_FILE,
                                                         userFolder.c_str() };
            indexer.declare_location(&indexer, &user);
        }
        return true;
    }

    bool metadata(std::uint32_t kind, const char* location,
                  const clap_preset_discovery_metadata_receiver_t& receiver) const
    {
        // Each preset is tagged with this plug-in's CLAP id, so the host offers it to this
        // plug-in.
        const clap_universal_plugin_id_t plugin{ "clap", descriptor.id };
        if (kind == CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN)
        {
            // Each preset's name is also its load key, which is the name factoryPreset looks up
            // when the host loads it. If begin_preset returns false, listing stops and the call
            // still succeeds.
            for (std::size_t i = 0; i < factoryPresetCount; ++i)
            {
                const auto& preset = factoryPresetTable[i];
                if (!receiver.begin_preset(&receiver, preset.name, preset.name))
                    break;
                receiver.add_plugin_id(&receiver, &plugin);
                receiver.set_flags(&receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
                receiver.set_description(&receiver, preset.description);
            }
            return true;
        }

        // A file holds one preset, named after the file; it is read whole and offered only
        // if the plug-in would load it.
        const auto found = findPreset(kind, location, nullptr);
        // The failure goes to the host with its message and its system error number (0 when the
        // error is not a system one), and the location yields no preset.
        if (!found.found())
        {
            receiver.on_error(&receiver, found.osError, found.error.c_str());
            return false;
        }
        // For example, a location of /p/Warm.vstpreset becomes the preset name Warm. A file holds
        // a single preset, so its load key is null.
        const auto name = juce::File(juce::String::fromUTF8(location)).getFileNameWithoutExtension().toStdString();
        if (receiver.begin_preset(&receiver, name.c_str(), nullptr))
        {
            receiver.add_plugin_id(&receiver, &plugin);
            receiver.set_flags(&receiver, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);
            // Only the modification time is known: the file time in milliseconds is divided by
            // 1000 into the seconds CLAP uses. The creation time is reported as unknown.
            receiver.set_timestamps(&receiver, CLAP_TIMESTAMP_UNKNOWN,
                                    static_cast<clap_timestamp_t>(found.modified.toMilliseconds() / 1000));
        }
        return true;
    }

    const clap_preset_discovery_indexer_t& indexer;
    clap_preset_discovery_provider_t provider{};
    std::string userFolder; // the declared path, kept while the provider lives
};
} // namespace

// Has exactly one provider: the count is 1, only index 0 has a descriptor, and create makes a new
// Provider on each matching call.
const clap_preset_discovery_factory_t presetDiscoveryFactory{
    [](const clap_preset_discovery_factory_t*) -> std::uint32_t { return 1; },
    [](const clap_preset_discovery_factory_t*,
       std::uint32_t index) -> const clap_preset_discovery_provider_descriptor_t*
    { return index == 0 ? &providerDescriptor : nullptr; },
    [](const clap_preset_discovery_factory_t*, const clap_preset_discovery_indexer_t* indexer,
       const char* id) -> const clap_preset_discovery_provider_t*
    {
        // A null indexer, a null or different id, or an incompatible CLAP version gets no
        // provider.
        if (indexer == nullptr || id == nullptr || std::strcmp(id, providerDescriptor.id) != 0 ||
            !clap_version_is_compatible(indexer->clap_version))
            return nullptr;
        // The host owns the new Provider until it calls destroy.
        return (new Provider(*indexer))->clapProvider();
    },
};
} // namespace brackwindClap
