// The .vstpreset files the build generated, loaded into the built Brackwind.vst3
// through JUCE's VST3 hosting as a DAW loads a preset, and brackwind-render --preset.

#include "FactoryPresets.h"
#include "ParameterLayout.h"
#include "ParameterRanges.h"
#include "PluginHost.h"
#include "PresetFiles.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
// The audio module's class ID: 0xABCDEF01 0x9182FAEB "Zilq" "Brak".
const juce::String audioModuleClassId = "ABCDEF019182FAEB5A696C714272616B";

// Parses the preset source named by BRACKWIND_PRESET_SOURCE again on every call, so each test
// takes its expected names and values from that same list.
std::vector<presets::FactoryPreset> factoryPresets()
{
    return presets::parseFactoryPresets(juce::File(BRACKWIND_PRESET_SOURCE).loadFileAsString());
}

// Maps a preset to its expected file in BRACKWIND_VST3_PRESET_DIR: the name plus .vstpreset, so
// "Long Hall" becomes "Long Hall.vstpreset". Nothing checks here that the file exists.
juce::File presetFile(const presets::FactoryPreset& preset)
{
    return juce::File(BRACKWIND_VST3_PRESET_DIR).getChildFile(preset.name + ".vstpreset");
}

// Each call loads a new instance of the built bundle, prepared for 48000 Hz and blocks of 512
// samples.
std::unique_ptr<juce::AudioPluginInstance> loadPlugin()
{
    return host::loadPlugin(juce::File(BRACKWIND_VST3_BUNDLE), 48000.0, 512, 2);
}

// The four values as the plug-in holds them (its state blob's text), against the preset's.
void expectValues(const juce::MemoryBlock& blob, const presets::FactoryPreset& preset)
{
    // ASSERT in a helper returns only from this function, so the calling test goes on. The size
    // check skips the four comparisons when the blob holds any other number of values.
    const auto values = presets::valuesInStateBlob(blob);
    ASSERT_EQ(values.size(), 4) << preset.name;
    // Exact equality after narrowing to float, the type the preset list holds, so each value must
    // come back from the blob's text as the very same float.
    EXPECT_EQ(static_cast<float>(values[ParameterIds::dryWet]), preset.dryWet) << preset.name;
    EXPECT_EQ(static_cast<float>(values[ParameterIds::variation]), preset.variation) << preset.name;
    EXPECT_EQ(static_cast<float>(values[ParameterIds::combTime]), preset.combTime) << preset.name;
    EXPECT_EQ(static_cast<float>(values[ParameterIds::feedback]), preset.feedback) << preset.name;
}

// Matches a parameter's name, read up to 100 characters, against the parameter ID, so it only
// works while the hosted plug-in names each parameter by its ID. Returns null when nothing
// matches.
juce::AudioProcessorParameter* findHostParameter(juce::AudioPluginInstance& instance, const char* id)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName(100) == id)
            return parameter;
    return nullptr;
}

// How a host loads a .vstpreset into an instance. JUCE 8 marks the static function
// deprecated in favour of the instance's extensions, which do the same.
bool loadVstPreset(juce::AudioPluginInstance& instance, const juce::MemoryBlock& data)
{
    // The warning is silenced only around this one call. The call returns whether JUCE accepted
    // the data and set the instance's state from it.
    JUCE_BEGIN_IGNORE_DEPRECATION_WARNINGS
    return juce::VST3PluginFormat::setStateFromVSTPresetFile(&instance, data);
    JUCE_END_IGNORE_DEPRECATION_WARNINGS
}

// Compares the names sorted, so directory order does not matter. An extra file in the folder
// fails, and so does a preset with no file. Only plain files directly in the folder are listed,
// not subfolders.
TEST(GeneratedPresets, OneFilePerPresetAndNoOthers)
{
    juce::StringArray expected, found;
    for (const auto& preset : factoryPresets())
        expected.add(preset.name + ".vstpreset");
    for (const auto& file : juce::File(BRACKWIND_VST3_PRESET_DIR).findChildFiles(juce::File::findFiles, false))
        found.add(file.getFileName());
    // The false argument makes the sort case-sensitive, so names that differ only in case stay
    // distinct.
    expected.sort(false);
    found.sort(false);
    EXPECT_EQ(found, expected);
}

TEST(GeneratedPresets, EachFileNamesTheAudioModuleAndHoldsExactlyTheStateBlob)
{
    for (const auto& preset : factoryPresets())
    {
        // readPresetFile reads the file from disk, and parseVstPreset splits it into class ID,
        // component state and an optional controller state. An empty result means the bytes were
        // not a well-formed preset.
        const auto parsed = presetFile::parseVstPreset(host::readPresetFile(presetFile(preset)));
        ASSERT_TRUE(parsed.has_value()) << preset.name;
        EXPECT_EQ(parsed->classId, audioModuleClassId) << preset.name;
        // Only the controller chunk's presence is checked, not its content.
        EXPECT_TRUE(parsed->controllerState.has_value()) << preset.name;

        // The blob and nothing after it: magic, length n, n bytes of XML, one zero byte.
        const auto& blob = parsed->componentState;
        const auto* bytes = static_cast<const char*>(blob.getData());
        // The framing takes nine bytes: 4 of magic, 4 of length and 1 trailing zero. So a blob
        // must be longer than 9 to hold any XML. For example, a 109-byte blob must declare a
        // length of 100.
        ASSERT_GT(blob.getSize(), 9u) << preset.name;
        // Fixed magic number at the start, read little-endian.
        EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes), 0x21324356u) << preset.name;
        EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), blob.getSize() - 9) << preset.name;
        // With the length check, the zero as the very last byte leaves no room for anything after
        // the blob.
        EXPECT_EQ(bytes[blob.getSize() - 1], 0) << preset.name;
        expectValues(blob, preset);
    }
}

TEST(GeneratedPresets, LoadingEachIntoTheBuiltPluginGivesItsFourValues)
{
    const auto list = factoryPresets();
    // One instance through all presets, in turn from every other: each preset sets
    // all four values, whatever was set before.
    const auto plugin = loadPlugin();
    // Two rounds load the first preset again after the last one, so every preset follows a
    // different one. A preset that left a value unset would keep its predecessor's value and fail.
    for (int round = 0; round < 2; ++round)
        for (const auto& preset : list)
        {
            juce::MemoryBlock data;
            // The file's raw bytes, as a host reads them from disk, not the parsed chunks.
            ASSERT_TRUE(presetFile(preset).loadFileAsData(data));
            ASSERT_TRUE(loadVstPreset(*plugin, data)) << preset.name;
            // The instance's own state after the load must hold exactly the preset's values.
            expectValues(host::pluginState(*plugin), preset);

            // The host's view of the parameters follows.
            const std::pair<const char*, float> values[] = { { ParameterIds::dryWet, preset.dryWet },
                                                             { ParameterIds::variation, preset.variation },
                                                             { ParameterIds::combTime, preset.combTime },
                                                             { ParameterIds::feedback, preset.feedback } };
            for (const auto& [id, value] : values)
            {
                // The host sees normalised values, so the preset's plain value is mapped to 0..1
                // through the parameter's range before comparing. The 1e-6 tolerance allows for
                // float rounding in that mapping.
                const auto* range = host::findParameterRange(id);
                ASSERT_NE(range, nullptr);
                auto* parameter = findHostParameter(*plugin, id);
                ASSERT_NE(parameter, nullptr) << id;
                EXPECT_NEAR(parameter->getValue(), range->range.convertTo0to1(value), 1e-6) << preset.name << " " << id;
            }
        }
}

TEST(GeneratedPresets, AFileForAnotherPluginIsRefused)
{
    const auto preset = factoryPresets().front();
    auto parsed = *presetFile::parseVstPreset(host::readPresetFile(presetFile(preset)));
    parsed.classId = "ABCDEF011234ABCD5A696C714272616B"; // the controller's ID, not the audio module's
    const auto plugin = loadPlugin();
    // The state is taken before the attempt, so a refused load that still changed anything shows
    // up as a different state.
    const auto before = host::pluginState(*plugin);
    EXPECT_FALSE(loadVstPreset(*plugin, presetFile::writeVstPreset(parsed)));
    EXPECT_EQ(host::pluginState(*plugin), before);
}

// brackwind-render --preset, run as a user runs it, with a home of its own.
class RenderPreset : public testing::Test
{
protected:
    // Exit code of a run, or -1 when the program could not be started, with everything it printed.
    struct Result
    {
        int exitCode;
        juce::String output;
    };

    // Runs the program through env with HOME pointing at this test's temporary folder, so the user
    // preset folder resolves inside it. Every run writes out.wav there, renders with a zero tail
    // and saves the final state to state.bin, which the tests read back. The options are appended
    // after these fixed arguments.
    Result render(const juce::StringArray& options) const
    {
        juce::StringArray command{ "env",
                                   "HOME=" + home.getFullPathName(),
                                   BRACKWIND_RENDER_PROGRAM,
                                   home.getChildFile("out.wav").getFullPathName(),
                                   "--plugin",
                                   BRACKWIND_VST3_BUNDLE,
                                   "--tail",
                                   "0",
                                   "--save-state",
                                   stateFile().getFullPathName() };
        command.addArray(options);
        juce::ChildProcess process;
        if (!process.start(command))
            return { -1, "could not start " BRACKWIND_RENDER_PROGRAM };
        // Output is read to its end before the wait begins. The wait then gives up after 60
        // seconds.
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish(60000);
        return { static_cast<int>(process.getExitCode()), output };
    }

    juce::File stateFile() const { return home.getChildFile("state.bin"); }
    // The load's result is ignored, so a run that saved no state gives an empty block.
    juce::MemoryBlock savedState() const
    {
        juce::MemoryBlock data;
        stateFile().loadFileAsData(data);
        return data;
    }
    // The first folder host::presetFolders gives for this home, which is searched before the
    // system folders.
    juce::File userFolder() const { return host::presetFolders(home)[0]; }

    // Exact, case-sensitive lookup in the factory list. An absent name throws, so a renamed preset
    // fails the test instead of leaving it with no values to compare.
    static presets::FactoryPreset named(const char* name)
    {
        for (const auto& preset : factoryPresets())
            if (preset.name == name)
                return preset;
        throw std::runtime_error(std::string("no factory preset ") + name);
    }

    // createTempFile only picks a unique name, which SetUp turns into a folder and TearDown
    // removes with everything in it.
    void SetUp() override { home.createDirectory(); }
    void TearDown() override { home.deleteRecursively(); }

    // The name is chosen when each fixture is constructed, so every test gets a home of its own.
    juce::File home = juce::File::createTempFile("home");
};

TEST_F(RenderPreset, AFactoryPresetByNameAnyCase)
{
    // The mixed-case name must still resolve to Long Hall, whose values the saved state must then
    // hold.
    const auto result = render({ "--preset", "long HALL" });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    expectValues(savedState(), named("Long Hall"));
}

TEST_F(RenderPreset, TheUsersFolderComesFirst)
{
    // The user's own "Long Hall" holds Slap Echo's values.
    ASSERT_TRUE(userFolder().createDirectory());
    // Both the user folder and the generated presets now hold a Long Hall.vstpreset. Seeing Slap
    // Echo's values proves the user folder was searched first.
    ASSERT_TRUE(presetFile(named("Slap Echo")).copyFileTo(userFolder().getChildFile("Long Hall.vstpreset")));
    const auto result = render({ "--preset", "Long Hall" });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    expectValues(savedState(), named("Slap Echo"));
}

TEST_F(RenderPreset, AFileAndParameterOptionsOverridingIt)
{
    const auto file = home.getChildFile("my preset.vstpreset");
    ASSERT_TRUE(presetFile(named("Frozen Pad")).copyFileTo(file));
    // Although --feedback is placed before --preset, it still overrides the preset's feedback. The
    // other three values come from the file, which is given by a path containing a space.
    const auto result = render({ "--feedback", "0.5", "--preset", file.getFullPathName() });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    auto expected = named("Frozen Pad");
    expected.feedback = 0.5f;
    expectValues(savedState(), expected);
}

TEST_F(RenderPreset, AStateGivenWithItWins)
{
    // --state takes a .vstpreset file here, and its values win over the preset named alongside it.
    const auto result =
        render({ "--state", presetFile(named("Slap Echo")).getFullPathName(), "--preset", "Long Hall" });
    ASSERT_EQ(result.exitCode, 0) << result.output;
    expectValues(savedState(), named("Slap Echo"));
}

TEST_F(RenderPreset, UnknownNamesAndOtherFilesAreErrors)
{
    // An unknown name gives exit code 1 and an error that lists the installed presets, which must
    // include Long Hall.
    auto result = render({ "--preset", "Cathedral of Sound" });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.output.contains("no preset named \"Cathedral of Sound\" (presets: ")) << result.output;
    EXPECT_TRUE(result.output.contains("Long Hall")) << result.output;

    const auto notPreset = home.getChildFile("state.vstpreset");
    // A file named like a preset but holding other text is refused with exit code 1. Neither
    // failed run may leave an output file.
    notPreset.replaceWithText("not a preset");
    result = render({ "--preset", notPreset.getFullPathName() });
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.output.contains("not a .vstpreset file")) << result.output;
    EXPECT_FALSE(home.getChildFile("out.wav").exists());
}
} // namespace
