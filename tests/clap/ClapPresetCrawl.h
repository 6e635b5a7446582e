#pragma once

// A host's preset indexer, as CLAP hosts crawl a module's presets: the preset discovery
// factory from the entry, each provider created and initialised (its file types and
// locations recorded), then every location crawled: a PLUGIN location once, a FILE
// location that is a folder entry by entry (each entry whose name ends in a declared
// file type, files and folders alike, in name order), and every preset's metadata kept.
#include <clap/entry.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace clapHost
{
struct CrawledLocation
{
    std::uint32_t flags;
    std::string name;
    std::uint32_t kind;
    std::string location; // empty for none
};

struct CrawledPreset
{
    std::uint32_t kind;
    std::string location; // where get_metadata was asked (empty for none)
    std::string name;
    std::string loadKey;                                        // empty for none
    std::vector<std::pair<std::string, std::string>> pluginIds; // ABI, ID
    std::uint32_t flags = 0;
    bool flagsSet = false;
    std::string description;
    std::uint64_t created = 0, modified = 0;
    bool timestampsSet = false;
};

struct CrawlError
{
    std::string location; // where get_metadata was asked
    std::int32_t osError;
    std::string message;
    bool metadataResult; // what get_metadata returned after the error
};

struct Crawl
{
    std::vector<std::string> providerIds;
    bool initialised = false;                // every provider's init returned true
    std::vector<std::string> fileExtensions; // as declared, without the '.'
    std::vector<CrawledLocation> locations;
    std::vector<CrawledPreset> presets;
    std::vector<CrawlError> errors;
};

// Crawls through the factory that the entry gives for factoryId; throws
// std::runtime_error if it gives none, or a provider cannot be created.
Crawl crawlPresets(const clap_plugin_entry_t& entry, const char* factoryId);
} // namespace clapHost
