/*
 * Runs a host-side crawl of a CLAP module's preset discovery factory and collects everything the
 * plug-in reports into one Crawl value. crawlPresets creates each provider with an indexer whose
 * callbacks append declared file types and locations to the Crawl. It then calls init and asks
 * get_metadata for each location that provider declared, expanding a FILE folder into its matching
 * entries. Each get_metadata call gets a fresh Receiving state wrapped in a metadata receiver,
 * whose callbacks append presets, fill in the last one and note any error. The indexer and every
 * receiver point back at the same Crawl, so it must stay in place until all providers are
 * destroyed.
 */
#include "ClapPresetCrawl.h"

#include "../../plugin/clap/ClapExtensions.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace clapHost
{
namespace
{
// Maps a null C string to an empty string, so optional CLAP strings such as a missing load key
// land as empty fields instead of reaching std::string's constructor as null.
std::string text(const char* maybe)
{
    return maybe == nullptr ? std::string() : std::string(maybe);
}

// What one get_metadata call reports, added to the crawl.
struct Receiving
{
    // The Crawl that begin_preset appends to; current() and the metadata setters write into its
    // last preset, so they rely on begin_preset having run first.
    Crawl& crawl;
    // Kind and location are copied into every preset begun during this call, so each preset
    // records where it was asked for.
    std::uint32_t kind;
    std::string location;
    // Set by on_error; a later on_error overwrites osError and message, so at most one error per
    // get_metadata call reaches the Crawl.
    bool errored = false;
    std::int32_t osError = 0;
    std::string message;

    CrawledPreset& current() { return crawl.presets.back(); }
};

// Recovers the Receiving state from receiver_data; valid only while the state given to receiverFor
// is alive.
Receiving& receiving(const clap_preset_discovery_metadata_receiver_t* r)
{
    return *static_cast<Receiving*>(r->receiver_data);
}

// The callbacks are capture-less lambdas, which convert to the plain function pointers the C
// struct holds, so all state travels through receiver_data. Soundpack, creator, feature and
// extra-info reports are accepted and dropped.
clap_preset_discovery_metadata_receiver_t receiverFor(Receiving& state)
{
    clap_preset_discovery_metadata_receiver_t r{};
    r.receiver_data = &state;
    r.on_error = [](const clap_preset_discovery_metadata_receiver_t* self, std::int32_t osError, const char* message)
    {
        auto& s = receiving(self);
        s.errored = true;
        s.osError = osError;
        s.message = text(message);
    };
    r.begin_preset = [](const clap_preset_discovery_metadata_receiver_t* self, const char* name, const char* key)
    {
        auto& s = receiving(self);
        CrawledPreset preset;
        preset.kind = s.kind;
        preset.location = s.location;
        preset.name = text(name);
        preset.loadKey = text(key);
        s.crawl.presets.push_back(preset);
        // Returning true lets the provider go on sending this preset's metadata.
        return true;
    };
    r.add_plugin_id = [](const clap_preset_discovery_metadata_receiver_t* self, const clap_universal_plugin_id_t* id)
    { receiving(self).current().pluginIds.emplace_back(text(id->abi), text(id->id)); };
    r.set_soundpack_id = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
    r.set_flags = [](const clap_preset_discovery_metadata_receiver_t* self, std::uint32_t flags)
    {
        receiving(self).current().flags = flags;
        receiving(self).current().flagsSet = true;
    };
    r.add_creator = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
    r.set_description = [](const clap_preset_discovery_metadata_receiver_t* self, const char* description)
    { receiving(self).current().description = text(description); };
    r.set_timestamps =
        [](const clap_preset_discovery_metadata_receiver_t* self, clap_timestamp_t created, clap_timestamp_t modified)
    {
        auto& preset = receiving(self).current();
        preset.created = created;
        preset.modified = modified;
        preset.timestampsSet = true;
    };
    r.add_feature = [](const clap_preset_discovery_metadata_receiver_t*, const char*) {};
    r.add_extra_info = [](const clap_preset_discovery_metadata_receiver_t*, const char*, const char*) {};
    return r;
}

void readLocation(const clap_preset_discovery_provider_t& provider, Crawl& crawl, std::uint32_t kind,
                  const std::string& location)
{
    // A fresh state per call, so an error at one location does not mark the next.
    Receiving state{ crawl, kind, location, false, 0, {} };
    const auto receiver = receiverFor(state);
    // An empty location is passed as null, so a location declared without one (recorded as empty
    // by text()) is asked with null again.
    const bool result =
        provider.get_metadata(&provider, kind, location.empty() ? nullptr : location.c_str(), &receiver);
    // The error is kept with what get_metadata returned after it; a call that reports no error
    // leaves no entry, whatever it returns.
    if (state.errored)
        crawl.errors.push_back({ location, state.osError, state.message, result });
}

// The folder's entries whose names end in a declared file type, in name order.
std::vector<std::string> entriesOf(const std::string& folder, const std::vector<std::string>& extensions)
{
    std::vector<std::string> entries;
    // Directories are listed too, so a folder named like a preset file matches just as a file
    // does.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
    {
        // extension() includes the dot: "My Room.vstpreset" gives ".vstpreset", which matches the
        // declared "vstpreset". The comparison is case-sensitive, and an empty declared type
        // matches every entry.
        const auto extension = entry.path().extension().string();
        for (const auto& declared : extensions)
            if (declared.empty() || extension == "." + declared)
            {
                entries.push_back(entry.path().string());
                // Stops at the first match, so an entry is listed once even if several declared
                // types fit.
                break;
            }
    }
    // Sorts the full paths as bytes; since they share the folder, this orders them by name, with
    // upper case before lower case.
    std::sort(entries.begin(), entries.end());
    return entries;
}

// The indexer keeps a pointer to crawl, so every declaration made through it lands in that Crawl.
// File types are kept by extension only, soundpacks are accepted and ignored, and get_extension
// offers the provider no indexer extensions.
clap_preset_discovery_indexer_t indexerFor(Crawl& crawl)
{
    clap_preset_discovery_indexer_t indexer{};
    indexer.clap_version = CLAP_VERSION;
    indexer.name = "brackwind-clap-test-host";
    indexer.vendor = "zil";
    indexer.url = "";
    indexer.version = "1";
    indexer.indexer_data = &crawl;
    indexer.declare_filetype =
        [](const clap_preset_discovery_indexer_t* self, const clap_preset_discovery_filetype_t* type)
    {
        static_cast<Crawl*>(self->indexer_data)->fileExtensions.push_back(text(type->file_extension));
        return true;
    };
    indexer.declare_location =
        [](const clap_preset_discovery_indexer_t* self, const clap_preset_discovery_location_t* location)
    {
        static_cast<Crawl*>(self->indexer_data)
            ->locations.push_back({ location->flags, text(location->name), location->kind, text(location->location) });
        return true;
    };
    indexer.declare_soundpack = [](const clap_preset_discovery_indexer_t*, const clap_preset_discovery_soundpack_t*)
    { return true; };
    indexer.get_extension = [](const clap_preset_discovery_indexer_t*, const char*) -> const void* { return nullptr; };
    return indexer;
}
} // namespace

Crawl crawlPresets(const clap_plugin_entry_t& entry, const char* factoryId)
{
    const auto* factory = static_cast<const clap_preset_discovery_factory_t*>(entry.get_factory(factoryId));
    if (factory == nullptr)
        throw std::runtime_error(std::string("the module has no factory ") + factoryId);
    Crawl crawl;
    crawl.initialised = true;
    const auto indexer = indexerFor(crawl);
    // A missing descriptor yields no provider and so the same error as a failed create.
    for (std::uint32_t i = 0; i < factory->count(factory); ++i)
    {
        const auto* descriptor = factory->get_descriptor(factory, i);
        const auto* provider = descriptor == nullptr ? nullptr : factory->create(factory, &indexer, descriptor->id);
        if (provider == nullptr)
            throw std::runtime_error("a preset provider could not be created");
        crawl.providerIds.push_back(text(descriptor->id));
        // Locations before this index belong to earlier providers; only those this provider's init
        // declares are read with it.
        const auto declared = crawl.locations.size();
        // init is called first so it runs even after an earlier provider's init failed;
        // initialised ends true only if every init returned true.
        crawl.initialised = provider->init(provider) && crawl.initialised;
        for (auto l = declared; l < crawl.locations.size(); ++l)
        {
            // Copied, so it stays valid if locations grows while this location is read.
            const auto location = crawl.locations[l];
            // A FILE location that is a folder is read entry by entry; a FILE location that is not
            // a folder, and any other kind, is read once as declared.
            if (location.kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE &&
                std::filesystem::is_directory(location.location))
                for (const auto& file : entriesOf(location.location, crawl.fileExtensions))
                    readLocation(*provider, crawl, location.kind, file);
            else
                readLocation(*provider, crawl, location.kind, location.location);
        }
        // Destroyed before the next provider is created; the returned Crawl holds its own strings
        // for everything reported.
        provider->destroy(provider);
    }
    return crawl;
}
} // namespace clapHost
