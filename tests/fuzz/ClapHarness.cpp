/*
 * Runs the CLAP fuzz checks against one module and one persistent instance that every input
 * reuses, so state carries from input to input as in a host's session. load must succeed first: it
 * fills the module and instance that the other two functions dereference without checking.
 * restoreShaped saves, loads the bytes through the chosen stream shape, saves again and compares;
 * when a piece-wise load and a whole load disagree, it repeats both on fresh instances.
 * loadPresetFile writes the bytes as a preset file, crawls the presets, then loads the file, and
 * checks that the crawl, the load's result and the host's notifications agree.
 */
#include "ClapHarness.h"

#include "ClapPresetCrawl.h"
#include "ClapTestHost.h"
#include "HostStream.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <unistd.h>

namespace clapHarness
{
namespace
{
// Kept until the process ends, as the VST3 harness keeps its component: destroyed from
// an exit handler, the instance would outlive the module's own statics, which the
// module's exit handlers destroy first.
clapHost::Module* module = nullptr;
// Loads that follow one another, as in a host's session.
clapHost::Instance* persistent = nullptr;

// The outcome of one load on an instance with no history: the load's result and the state saved
// after it.
struct Loaded
{
    bool result;
    clapHost::Bytes saved;
};

// The instance lives only for this call; nullopt when its save fails, so the caller never compares
// an empty save.
std::optional<Loaded> loadIntoFreshInstance(const clapHost::Bytes& state, clapHost::StreamShape shape)
{
    clapHost::Instance fresh(*module);
    Loaded loaded{ fresh.load(state, shape), {} };
    if (!fresh.save(loaded.saved))
        return std::nullopt;
    return loaded;
}

// Reads each parameter's value by the id that get_info reports and returns the first problem, or
// an empty string; a NaN value fails the isfinite test before the range is checked.
std::string valuesInRange(const clapHost::Instance& instance)
{
    const auto& params = instance.params();
    for (std::uint32_t i = 0; i < params.count(&instance.plugin()); ++i)
    {
        clap_param_info_t info{};
        if (!params.get_info(&instance.plugin(), i, &info))
            return "get_info failed";
        const double value = instance.paramValue(info.id);
        if (!std::isfinite(value) || value < info.min_value || value > info.max_value)
            return std::string("parameter ") + info.name + " is not finite or out of range";
    }
    return {};
}
} // namespace

std::string load(const char* path)
{
    std::string error;
    // Released from its owner and never freed, as the comment above the globals explains; on
    // failure, error holds the message.
    module = clapHost::Module::load(path, error).release();
    if (module == nullptr)
        return error;
    // Created once and never replaced, so each later input starts from the state the previous one
    // left.
    persistent = new clapHost::Instance(*module);
    return {};
}

std::string restoreShaped(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no shape byte and is accepted without any check.
    if (size == 0)
        return {};
    // Only the piece size is used. For example, a first byte of 0x85 gives code 5, so pieces of 5
    // bytes.
    const clapHost::StreamShape shape{ hostStream::shapeFromByte(data[0]).piece };
    const clapHost::Bytes state(data + 1, data + size);

    // The state from before the load is kept so that a refused load can be compared with it byte
    // for byte.
    clapHost::Bytes before, after;
    if (!persistent->save(before))
        return "save failed before the load";
    const bool result = persistent->load(state, shape);
    if (!persistent->save(after))
        return "save failed after the load";
    // Only a refused load must leave the state unchanged; an accepted load may change it.
    if (!result && after != before)
        return "a refused load changed the state";
    if (auto problem = valuesInRange(*persistent); !problem.empty())
        return problem;

    // A piece size of 0 already is a whole load, so there is nothing to compare.
    if (shape.piece != 0)
    {
        // From the same values, the same state through a whole stream.
        clapHost::Bytes whole;
        // Going back to the earlier state makes the whole load start from the same values as the
        // shaped one.
        if (!persistent->load(before))
            return "the state before the load does not load";
        const bool wholeResult = persistent->load(state);
        if (!persistent->save(whole))
            return "save failed after the whole load";
        if (wholeResult != result || whole != after)
        {
            // The saved text of a value depends on the instance's history (the framework
            // writes it anew only when a load changes the value): the two ways of loading
            // are compared again on fresh instances, each with no history.
            const auto shaped = loadIntoFreshInstance(state, shape);
            const auto fresh = loadIntoFreshInstance(state, {});
            if (!shaped || !fresh)
                return "a fresh instance did not save its state";
            if (shaped->result != fresh->result || shaped->saved != fresh->saved)
                return "loading through the stream's pieces differs from loading the whole state";
        }
    }

    // Round trip: after this, the persistent instance holds after, which is where the next input
    // starts.
    clapHost::Bytes again;
    if (!persistent->load(after) || !persistent->save(again) || again != after)
        return "the saved state does not load as itself";
    return {};
}

std::string loadPresetFile(const std::uint8_t* data, std::size_t size)
{
    namespace fs = std::filesystem;
    // A home of the harness's own, for the process's life.
    static const fs::path folder = []
    {
        // The process id keeps parallel fuzz processes apart. Because the path is a function-local
        // static, HOME is set once, before the first crawl looks for the user's preset folder.
        const auto home = fs::temp_directory_path() / ("brackwind-preset-harness-" + std::to_string(::getpid()));
        fs::create_directories(home / ".vst3/presets/zil/Brackwind");
        ::setenv("HOME", home.c_str(), 1);
        return home / ".vst3/presets/zil/Brackwind";
    }();
    // Every input goes to the same file, truncated, so the folder holds only this input.
    const auto file = folder / "Input.vstpreset";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            return "the input could not be written";
    }

    const auto crawl = clapHost::crawlPresets(module->entry(), CLAP_PRESET_DISCOVERY_FACTORY_ID);
    std::size_t offered = 0;
    for (const auto& preset : crawl.presets)
        if (preset.location == file.string())
            ++offered;
    // Reported means exactly one error, for this file, with get_metadata failing and a message
    // given.
    const bool reported = crawl.errors.size() == 1 && crawl.errors[0].location == file.string() &&
                          !crawl.errors[0].metadataResult && !crawl.errors[0].message.empty();
    // Offered 1 with no error passes; offered 0 passes only when reported; offered 2, or one offer
    // plus an error, fails.
    if (offered + crawl.errors.size() != 1 || (offered == 0 && !reported))
        return "the crawl neither offered the file once nor reported it";

    clapHost::Bytes before, after;
    if (!persistent->save(before))
        return "save failed before the preset load";
    // The counts are taken before the load, so only this load's notifications are counted.
    const auto errors = persistent->presetErrors.size(), loads = persistent->presetsLoaded.size();
    const bool loaded = persistent->loadPreset(CLAP_PRESET_DISCOVERY_LOCATION_FILE, file.c_str(), nullptr);
    if (!persistent->save(after))
        return "save failed after the preset load";
    if (loaded != (offered == 1))
        return "the load's result differs from the crawl's";
    // told counts the kind of notification that matches the result, wronglyTold the other kind.
    // For example, a successful load that adds one entry to presetsLoaded and none to presetErrors
    // passes.
    const auto told = loaded ? persistent->presetsLoaded.size() - loads : persistent->presetErrors.size() - errors;
    const auto wronglyTold =
        loaded ? persistent->presetErrors.size() - errors : persistent->presetsLoaded.size() - loads;
    if (told != 1 || wronglyTold != 0)
        return "the host was not told of the load once";
    if (!loaded && after != before)
        return "a refused preset changed the state";
    // Cleared so that the lists do not grow across inputs.
    persistent->presetErrors.clear();
    persistent->presetsLoaded.clear();
    return valuesInRange(*persistent);
}
} // namespace clapHarness
