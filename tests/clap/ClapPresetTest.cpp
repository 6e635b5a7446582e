// Presets in a CLAP host: the preset discovery factory crawled as a host crawls it (with
// a home of the test's own), and presets loaded through preset-load, against the VST3
// with the same presets through the renderer (brackwind-render --preset) in the same run.
#include "ClapPresetCrawl.h"
#include "ClapTestSupport.h"
#include "FactoryPresets.h"
#include "PluginHost.h"
#include "VstPreset.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <optional>

using clapHost::Instance;
using clapTest::Channels;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// 140 blocks of 512 frames, 71680 in all, about 1.49 s at 48 kHz; every render here uses this
// length and block size.
constexpr std::size_t frames = 140 * blockSize;

// Parsed from the preset source, in the order the crawl test expects the provider to report the
// presets.
std::vector<presets::FactoryPreset> factoryPresets()
{
    return presets::parseFactoryPresets(juce::File(BRACKWIND_PRESET_SOURCE).loadFileAsString());
}

// HOME pointed at a fresh folder while it lives, as a host's crawl of another user would
// see it; the folder is removed and HOME given back at the end.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        // The old HOME is kept only if it was set, so the destructor can tell restoring it from
        // unsetting it.
        if (const char* old = std::getenv("HOME"))
            previous = old;
        // createTempFile only names an unused path; this makes that path the folder.
        path.createDirectory();
        ::setenv("HOME", path.getFullPathName().toRawUTF8(), 1);
    }
    ~TemporaryHome()
    {
        // Puts HOME back exactly: its old value, or unset if there was none.
        if (previous.has_value())
            ::setenv("HOME", previous->c_str(), 1);
        else
            ::unsetenv("HOME");
        path.deleteRecursively();
    }
    // Not copyable: a copy would restore HOME and delete the folder a second time.
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    // Where VST3 hosts save the user's Brackwind presets.
    juce::File presetFolder() const { return path.getChildFile(".vst3/presets/zil/Brackwind"); }

    // Public so tests can place files under the home; as a member initialiser it is ready before
    // the constructor body uses it.
    const juce::File path = juce::File::createTempFile("home");

private:
    std::optional<std::string> previous;
};

// Writes every channel at 32 bits per sample; signal must hold at least one channel, whose length
// sets the frame count. The ASSERTs only return from this helper on failure.
void writeWav(const juce::File& file, const Channels& signal)
{
    juce::AudioBuffer<float> buffer(static_cast<int>(signal.size()), static_cast<int>(signal[0].size()));
    for (std::size_t c = 0; c < signal.size(); ++c)
        buffer.copyFrom(static_cast<int>(c), 0, signal[c].data(), buffer.getNumSamples());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        new juce::FileOutputStream(file), sampleRate, static_cast<unsigned>(signal.size()), 32, {}, 0));
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()));
}

Channels readWav(const juce::File& file)
{
    juce::WavAudioFormat wav;
    // true makes the reader delete the input stream if opening fails.
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(new juce::FileInputStream(file), true));
    // A missing or unreadable file gives no channels, which the callers' size assertions then
    // report.
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> buffer(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&buffer, 0, buffer.getNumSamples(), 0, true, true);
    Channels channels;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        channels.emplace_back(buffer.getReadPointer(c), buffer.getReadPointer(c) + buffer.getNumSamples());
    return channels;
}

// The input through the VST3 as brackwind-render renders it with --preset (a factory
// preset's name or a file), in 32-bit float: what a VST3 host plays with that preset.
Channels renderedByVst3(const Channels& input, const juce::String& preset, const juce::File& folder)
{
    // Both files share fixed names in the given folder across calls, so each render removes in.wav
    // first and out.wav last.
    const auto in = folder.getChildFile("in.wav");
    const auto out = folder.getChildFile("out.wav");
    in.deleteFile(); // a file stream writes after what a file holds
    writeWav(in, input);
    juce::ChildProcess renderer;
    // --block matches the CLAP render's block size; with --tail 0 the callers expect exactly the
    // input's frame count back.
    const juce::StringArray command{ BRACKWIND_RENDER_PROGRAM,
                                     in.getFullPathName(),
                                     out.getFullPathName(),
                                     "--preset",
                                     preset,
                                     "--plugin",
                                     BRACKWIND_VST3_BUNDLE,
                                     "--block",
                                     juce::String(blockSize),
                                     "--tail",
                                     "0" };
    // A renderer that cannot start gives no channels, failing the caller's size check.
    if (!renderer.start(command))
        return {};
    // Reading all output waits for the process to end, so the exit code is final; the output is
    // shown if it is not zero.
    const auto output = renderer.readAllProcessOutput();
    EXPECT_EQ(renderer.getExitCode(), 0u) << output;
    auto rendered = readWav(out);
    // Removed so a later failed render cannot read this one's output.
    out.deleteFile();
    return rendered;
}

// The input through a fresh CLAP instance after a preset load by the host.
Channels renderedByClap(const Channels& input, std::uint32_t kind, const char* location, const char* key)
{
    // A fresh instance per call, so no earlier load carries over; it is activated before the load,
    // and exactly one load, no errors and one value rescan are expected.
    Instance clap(clapTest::brackwind());
    EXPECT_TRUE(clap.activate(sampleRate, blockSize));
    // The failure message names the key, or the location when there is no key.
    EXPECT_TRUE(clap.loadPreset(kind, location, key)) << (key != nullptr ? key : location);
    EXPECT_EQ(clap.presetsLoaded.size(), 1u);
    EXPECT_TRUE(clap.presetErrors.empty());
    EXPECT_EQ(clap.valueRescans, 1) << "the host is told of the new values";
    return clapTest::render(clap, input, { blockSize });
}

// The saved state, compared byte for byte to show that a refused load left the instance unchanged.
clapHost::Bytes stateOf(const Instance& clap)
{
    clapHost::Bytes state;
    EXPECT_TRUE(clap.save(state));
    return state;
}

const clap_preset_discovery_factory_t* discoveryFactory(const clap_plugin_entry_t& entry, const char* id)
{
    return static_cast<const clap_preset_discovery_factory_t*>(entry.get_factory(id));
}

// The current and compatibility ids; the tests expect both to give the same factory.
const char* const factoryIds[] = { CLAP_PRESET_DISCOVERY_FACTORY_ID, CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT };
} // namespace

TEST(ClapPresets, TheCrawlOffersEveryFactoryPresetWithItsMetadataThroughBothFactoryIds)
{
    const TemporaryHome home; // without a preset folder
    const auto expected = factoryPresets();
    // Each id gets its own full crawl, so both must report the same presets.
    for (const char* id : factoryIds)
    {
        const auto crawl = clapHost::crawlPresets(clapTest::brackwind().entry(), id);
        EXPECT_TRUE(crawl.initialised) << id;
        EXPECT_EQ(crawl.providerIds.size(), 1u) << id;
        EXPECT_EQ(crawl.fileExtensions, std::vector<std::string>{ "vstpreset" }) << id;
        ASSERT_EQ(crawl.locations.size(), 1u) << id << ": the user's folder is declared only where it exists";
        EXPECT_EQ(crawl.locations[0].kind, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN);
        EXPECT_EQ(crawl.locations[0].flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
        EXPECT_EQ(crawl.locations[0].location, "");
        EXPECT_TRUE(crawl.errors.empty()) << crawl.errors[0].message;

        // Presets are compared by index, so the provider must report them in the source's order;
        // name and load key both equal the preset's name.
        ASSERT_EQ(crawl.presets.size(), expected.size()) << id;
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            const auto& preset = crawl.presets[i];
            const auto name = expected[i].name.toStdString();
            EXPECT_EQ(preset.kind, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN) << name;
            EXPECT_EQ(preset.name, name);
            EXPECT_EQ(preset.loadKey, name);
            EXPECT_EQ(preset.pluginIds, (std::vector<std::pair<std::string, std::string>>{
                                            { "clap", clapTest::brackwind().descriptor().id } }))
                << name;
            EXPECT_TRUE(preset.flagsSet) << name;
            EXPECT_EQ(preset.flags, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT) << name;
            EXPECT_EQ(preset.description, expected[i].description.toStdString()) << name;
        }
    }
}

TEST(ClapPresets, TheUsersVst3FolderIsAFileLocationOfUserContentWhereItExists)
{
    const TemporaryHome home;
    // With the folder made, the provider declares it after the PLUGIN location, as locations[1].
    ASSERT_TRUE(home.presetFolder().createDirectory());
    const auto crawl = clapHost::crawlPresets(clapTest::brackwind().entry(), CLAP_PRESET_DISCOVERY_FACTORY_ID);
    ASSERT_EQ(crawl.locations.size(), 2u);
    const auto& user = crawl.locations[1];
    EXPECT_EQ(user.kind, CLAP_PRESET_DISCOVERY_LOCATION_FILE);
    EXPECT_EQ(user.flags, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);
    EXPECT_EQ(user.location, home.presetFolder().getFullPathName().toStdString());
}

TEST(ClapPresets, TheDiscoveryFactoryAnswersOnlyAfterInitAndNoUnknownProvider)
{
    // A copy of the module, loaded apart from the one the other tests share: its entry
    // has not been initialised by anyone.
    const TemporaryHome home;
    // A copy under a new path, so dlopen loads a second module instead of handing back the one
    // already loaded; RTLD_LOCAL keeps its symbols apart.
    const auto copy = home.path.getChildFile("Brackwind.clap");
    ASSERT_TRUE(juce::File(BRACKWIND_CLAP_MODULE).copyFileTo(copy));
    void* handle = dlopen(copy.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // The entry is used without init first, to see what it answers beforehand.
    const auto& entry = *static_cast<const clap_plugin_entry_t*>(dlsym(handle, "clap_entry"));
    // The plug-in factory answers throughout, as it did before the presets came.
    EXPECT_NE(entry.get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
    for (const char* id : factoryIds)
        EXPECT_EQ(entry.get_factory(id), nullptr) << id << " before init";
    ASSERT_TRUE(entry.init(copy.getFullPathName().toRawUTF8()));
    for (const char* id : factoryIds)
        EXPECT_NE(entry.get_factory(id), nullptr) << id << " after init";
    // Both ids give one and the same factory object.
    EXPECT_EQ(entry.get_factory(factoryIds[0]), entry.get_factory(factoryIds[1]));
    // An id with an unknown version suffix gives no factory.
    EXPECT_EQ(entry.get_factory("clap.preset-discovery-factory/3"), nullptr);

    const auto* factory = discoveryFactory(entry, factoryIds[0]);
    // Exactly one provider; index 1 is past the end and gives no descriptor.
    ASSERT_EQ(factory->count(factory), 1u);
    EXPECT_EQ(factory->get_descriptor(factory, 1), nullptr);
    // A minimal indexer: unknown, empty and null ids give no provider, and neither does the valid
    // id with a null indexer.
    clap_preset_discovery_indexer_t indexer{};
    indexer.clap_version = CLAP_VERSION;
    const char* id = factory->get_descriptor(factory, 0)->id;
    for (const char* unknown : { "audio.zil.brackwind", "", "audio.zil.brackwind.presets.2" })
        EXPECT_EQ(factory->create(factory, &indexer, unknown), nullptr) << unknown;
    EXPECT_EQ(factory->create(factory, &indexer, nullptr), nullptr);
    EXPECT_EQ(factory->create(factory, nullptr, id), nullptr);

    // After deinit the discovery ids stop answering again while the plug-in factory still answers.
    entry.deinit();
    for (const char* each : factoryIds)
        EXPECT_EQ(entry.get_factory(each), nullptr) << each << " after deinit";
    EXPECT_NE(entry.get_factory(CLAP_PLUGIN_FACTORY_ID), nullptr);
    // Left loaded: its statics would go before a framework exit handler that uses them.
}

TEST(ClapPresets, ThePresetLoadExtensionAnswersBothIds)
{
    Instance clap(clapTest::brackwind());
    // Both extension ids must give the same struct pointer.
    const auto* current = clap.extension<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(clap.extension<clap_plugin_preset_load_t>(CLAP_EXT_PRESET_LOAD_COMPAT), current);
    for (const auto& preset : factoryPresets())
    {
        const auto name = preset.name.toStdString();
        // Each load goes through the compatibility id, and the state is read back after every
        // load.
        EXPECT_TRUE(
            clap.loadPreset(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, name.c_str(), CLAP_EXT_PRESET_LOAD_COMPAT));
        // The values as the plug-in holds them: its saved state's text, as the VST3's tests read them.
        const auto state = stateOf(clap);
        // values is looked up by parameter id; each stored value must equal the preset's exactly
        // as a float.
        const auto values = presets::valuesInStateBlob(juce::MemoryBlock(state.data(), state.size()));
        const std::pair<const char*, float> expected[] = { { "dry_wet", preset.dryWet },
                                                           { "variation", preset.variation },
                                                           { "comb_time", preset.combTime },
                                                           { "feedback", preset.feedback } };
        for (const auto& [id, value] : expected)
            EXPECT_EQ(static_cast<float>(values[id]), value) << name << " " << id;
    }
}

TEST(ClapPresets, EveryFactoryPresetLoadedByTheHostRendersAsTheVst3WithThatPreset)
{
    const TemporaryHome home;
    // Denormals are flushed on this thread for the CLAP render; the VST3 renders in its own
    // process.
    const juce::ScopedNoDenormals noDenormals;
    // Two channels of noise with seed 35, the same input for every preset.
    const auto input = clapTest::noise(2, static_cast<int>(frames), 35);
    for (const auto& preset : factoryPresets())
    {
        const auto name = preset.name.toStdString();
        // The renderer gets the preset's name; the CLAP load uses the same name as its PLUGIN load
        // key.
        const auto vst3 = renderedByVst3(input, preset.name, home.path);
        ASSERT_EQ(vst3.size(), 2u) << name;
        ASSERT_EQ(vst3[0].size(), frames) << name;
        const auto clap = renderedByClap(input, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, name.c_str());
        // Sample-exact equality, with no tolerance.
        EXPECT_TRUE(clap == vst3) << name << ": the CLAP's output differs from the VST3's";
    }
}

TEST(ClapPresets, TheUsersVst3PresetsAreOfferedAndLoadedAndOtherFilesReportedAndSkipped)
{
    const TemporaryHome home;
    const auto folder = home.presetFolder();
    ASSERT_TRUE(folder.createDirectory());

    // A preset the VST3 saves, with values of the user's.
    const auto vst3 = host::loadPlugin(juce::File(BRACKWIND_VST3_BUNDLE), sampleRate, blockSize, 2);
    // value grows by 0.1 before each use, so matched parameters get 0.47, 0.57, 0.67 and 0.77 in
    // the order getParameters lists them.
    float value = 0.37f;
    for (auto* parameter : vst3->getParameters())
        for (const char* name : { "dry_wet", "variation", "comb_time", "feedback" })
            if (parameter->getName(64) == name)
                parameter->setValueNotifyingHost(value += 0.1f);
    const auto saved = host::vst3Preset(*vst3); // as a VST3 host saves it
    const auto parsed = presetFile::parseVstPreset(saved);
    // The saved bytes must parse, since the bad files below are built from the parsed copy.
    ASSERT_TRUE(parsed.has_value());
    const auto good = folder.getChildFile("My Room.vstpreset");
    ASSERT_TRUE(good.replaceWithData(saved.getData(), saved.getSize()));

    // Each change works on its own copy of the parsed preset and returns it written out as a
    // file's bytes.
    const auto withChanges = [&](const std::function<void(presetFile::VstPreset&)>& change)
    {
        auto preset = *parsed;
        change(preset);
        return presetFile::writeVstPreset(preset);
    };
    struct Bad
    {
        const char* file;
        juce::MemoryBlock content; // none: a folder
        bool folder = false;
    };
    // Five entries the crawl must reject: another class id, the saved file cut 30 bytes short, a
    // component state replaced by an XML element named Other, an empty file, and a folder with the
    // preset extension, which the crawl reads because entriesOf lists folders.
    const Bad bad[] = {
        { "Other Plug-in.vstpreset",
          withChanges([](presetFile::VstPreset& p) { p.classId = "565354456C6433727A616D7665726200"; }) },
        { "Damaged.vstpreset", juce::MemoryBlock(saved.getData(), saved.getSize() - 30) },
        { "Refused State.vstpreset",
          withChanges([](presetFile::VstPreset& p)
                      { juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("Other"), p.componentState); }) },
        { "Empty.vstpreset", {} },
        { "A Folder.vstpreset", {}, true },
    };
    for (const auto& b : bad)
    {
        const auto file = folder.getChildFile(b.file);
        // (replaceWithData deletes the file when there is nothing to write.)
        ASSERT_TRUE(b.folder ? file.createDirectory() : file.create());
        // Empty content keeps the empty file just created.
        if (!b.folder && !b.content.isEmpty())
        {
            ASSERT_TRUE(file.replaceWithData(b.content.getData(), b.content.getSize()));
        }
    }

    // One crawl of the whole home: the PLUGIN location's presets first, then the user folder's
    // entries in name order.
    const auto crawl = clapHost::crawlPresets(clapTest::brackwind().entry(), CLAP_PRESET_DISCOVERY_FACTORY_ID);
    std::vector<clapHost::CrawledPreset> offered;
    // Only FILE presets are kept, so factory presets don't count.
    for (const auto& preset : crawl.presets)
        if (preset.kind == CLAP_PRESET_DISCOVERY_LOCATION_FILE)
            offered.push_back(preset);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].location, good.getFullPathName().toStdString());
    EXPECT_EQ(offered[0].name, "My Room");
    // A file preset is loaded by its path, so it carries no load key.
    EXPECT_EQ(offered[0].loadKey, "");
    EXPECT_EQ(offered[0].pluginIds,
              (std::vector<std::pair<std::string, std::string>>{ { "clap", clapTest::brackwind().descriptor().id } }));
    EXPECT_EQ(offered[0].flags, CLAP_PRESET_DISCOVERY_IS_USER_CONTENT);
    EXPECT_TRUE(offered[0].timestampsSet);
    // Timestamps are whole seconds: the file's modification time in milliseconds divided by 1000.
    EXPECT_EQ(offered[0].modified, static_cast<std::uint64_t>(good.getLastModificationTime().toMilliseconds() / 1000));

    // Each bad entry must yield exactly one error, found by its path, whose message names the file
    // and after which get_metadata returned false.
    ASSERT_EQ(crawl.errors.size(), std::size(bad)) << "one error per file that is not a Brackwind preset";
    for (const auto& b : bad)
    {
        const auto path = folder.getChildFile(b.file).getFullPathName().toStdString();
        const auto error = std::find_if(crawl.errors.begin(), crawl.errors.end(),
                                        [&](const clapHost::CrawlError& e) { return e.location == path; });
        ASSERT_NE(error, crawl.errors.end()) << b.file;
        EXPECT_NE(error->message.find(b.file), std::string::npos) << error->message;
        EXPECT_FALSE(error->metadataResult) << b.file;
    }

    // Loaded, each bad one is refused with the host told, and the instance keeps its state.
    Instance clap(clapTest::brackwind());
    ASSERT_TRUE(clap.activate(sampleRate, blockSize));
    // Taken once; every refused load must leave the state byte for byte as here.
    const auto before = stateOf(clap);
    for (const auto& b : bad)
    {
        const auto path = folder.getChildFile(b.file).getFullPathName().toStdString();
        EXPECT_FALSE(clap.loadPreset(CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(), nullptr)) << b.file;
        ASSERT_FALSE(clap.presetErrors.empty()) << b.file;
        EXPECT_EQ(clap.presetErrors.back().location, path);
        EXPECT_NE(clap.presetErrors.back().message.find(b.file), std::string::npos) << clap.presetErrors.back().message;
        EXPECT_EQ(stateOf(clap), before) << b.file;
    }
    // One error per bad entry, no load recorded and no value rescan, since nothing changed.
    EXPECT_EQ(clap.presetErrors.size(), std::size(bad));
    EXPECT_TRUE(clap.presetsLoaded.empty());
    EXPECT_EQ(clap.valueRescans, 0);

    // The good one sounds as the VST3 with that file.
    const juce::ScopedNoDenormals noDenormals;
    // A different seed from the factory-preset test; the renderer gets the good file by its full
    // path.
    const auto input = clapTest::noise(2, static_cast<int>(frames), 36);
    const auto expected = renderedByVst3(input, good.getFullPathName(), home.path);
    ASSERT_EQ(expected.size(), 2u);
    const auto path = good.getFullPathName().toStdString();
    // The good file loads by path with no key and must match the VST3 sample for sample.
    EXPECT_TRUE(renderedByClap(input, CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(), nullptr) == expected);
}

TEST(ClapPresets, AFileRemovedBetweenCrawlAndLoadIsRefusedWithTheHostTold)
{
    const TemporaryHome home;
    ASSERT_TRUE(home.presetFolder().createDirectory());
    const auto file = home.presetFolder().getChildFile("Gone.vstpreset");
    // A factory preset file copied in under a new name, so the crawl offers it as Gone.
    ASSERT_TRUE(juce::File(BRACKWIND_VST3_PRESET_DIR).getChildFile("Long Hall.vstpreset").copyFileTo(file));
    const auto crawl = clapHost::crawlPresets(clapTest::brackwind().entry(), CLAP_PRESET_DISCOVERY_FACTORY_ID);
    ASSERT_FALSE(crawl.presets.empty());
    // The user folder is crawled after the PLUGIN location, so the file preset comes last.
    ASSERT_EQ(crawl.presets.back().name, "Gone");
    // Deleted after the crawl, so the load meets a path the crawl offered that no longer exists.
    ASSERT_TRUE(file.deleteFile());

    Instance clap(clapTest::brackwind());
    const auto before = stateOf(clap);
    const auto path = file.getFullPathName().toStdString();
    EXPECT_FALSE(clap.loadPreset(CLAP_PRESET_DISCOVERY_LOCATION_FILE, path.c_str(), nullptr));
    ASSERT_EQ(clap.presetErrors.size(), 1u);
    EXPECT_EQ(clap.presetErrors[0].kind, CLAP_PRESET_DISCOVERY_LOCATION_FILE);
    EXPECT_EQ(clap.presetErrors[0].location, path);
    // The OS error reported is the one for a missing file.
    EXPECT_EQ(clap.presetErrors[0].osError, ENOENT);
    EXPECT_NE(clap.presetErrors[0].message.find("Gone.vstpreset"), std::string::npos) << clap.presetErrors[0].message;
    EXPECT_EQ(stateOf(clap), before);
    EXPECT_TRUE(clap.presetsLoaded.empty());
}

TEST(ClapPresets, KeysAndLocationsThatNameNoPresetAreRefusedWithTheHostTold)
{
    struct Case
    {
        std::uint32_t kind;
        const char* location;
        const char* key;
        const char* named; // what the message names
    };
    // Each input is paired with the text its error must contain: an unknown key, a key differing
    // only in case, no key, FILE kinds without a usable path, a path that does not exist, and an
    // unknown kind.
    const Case cases[] = {
        { CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "Cathedral", "Cathedral" },
        { CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, "long hall", "long hall" }, // keys are exact
        { CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, nullptr, "factory preset" },
        { CLAP_PRESET_DISCOVERY_LOCATION_FILE, nullptr, nullptr, "path" },
        { CLAP_PRESET_DISCOVERY_LOCATION_FILE, "", "Long Hall", "path" },
        { CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/nonexistent/Hall.vstpreset", nullptr, "/nonexistent/Hall.vstpreset" },
        { 7, nullptr, "Long Hall", "kind 7" },
    };
    // Not activated: these loads are tried on an inactive instance.
    Instance clap(clapTest::brackwind());
    const auto before = stateOf(clap);
    for (const auto& c : cases)
    {
        const auto what = std::string(c.named);
        // Cleared per case so presetErrors[0] is this case's error.
        clap.presetErrors.clear();
        EXPECT_FALSE(clap.loadPreset(c.kind, c.location, c.key)) << what;
        ASSERT_EQ(clap.presetErrors.size(), 1u) << what;
        EXPECT_NE(clap.presetErrors[0].message.find(c.named), std::string::npos) << clap.presetErrors[0].message;
        EXPECT_EQ(stateOf(clap), before) << what;
    }
    EXPECT_TRUE(clap.presetsLoaded.empty());
    EXPECT_EQ(clap.valueRescans, 0);
}
