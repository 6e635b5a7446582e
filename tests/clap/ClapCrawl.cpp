// Lists what a host's preset crawl finds in a CLAP module (ClapPresetCrawl, with the
// HOME the program is given), one line per location, preset and error, for comparing
// builds (tests/cross: the arm64 module under qemu against amd64's):
//   brackwind_clap_crawl CLAP
#include "ClapPresetCrawl.h"
#include "ClapTestHost.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: brackwind_clap_crawl CLAP\n");
        return 64;
    }
    std::string error;
    const auto module = clapHost::Module::load(argv[1], error);
    if (module == nullptr)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    try
    {
        const auto crawl = clapHost::crawlPresets(module->entry(), CLAP_PRESET_DISCOVERY_FACTORY_ID);
        for (const auto& type : crawl.fileExtensions)
            std::printf("file type .%s\n", type.c_str());
        for (const auto& location : crawl.locations)
            std::printf("location kind %u flags %u \"%s\" %s\n", location.kind, location.flags, location.name.c_str(),
                        location.location.c_str());
        for (const auto& preset : crawl.presets)
        {
            std::printf("preset kind %u flags %u \"%s\" key \"%s\" at %s modified %llu:", preset.kind, preset.flags,
                        preset.name.c_str(), preset.loadKey.c_str(), preset.location.c_str(),
                        static_cast<unsigned long long>(preset.modified));
            for (const auto& [abi, id] : preset.pluginIds)
                std::printf(" %s:%s", abi.c_str(), id.c_str());
            std::printf(" \"%s\"\n", preset.description.c_str());
        }
        for (const auto& e : crawl.errors)
            std::printf("error at %s (%d): %s\n", e.location.c_str(), e.osError, e.message.c_str());
        return crawl.initialised ? 0 : 1;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
