// brackwind-presets: builds the factory presets through the built plug-in, and
// measures them.
//
//   brackwind-presets generate SOURCE --plugin BUNDLE --vst3-out DIR [--lv2-bundle DIR]
//     writes <name>.vstpreset per preset into DIR (replacing the .vstpreset files
//     there) and, given an LV2 bundle, presets.ttl into it with the presets listed
//     in its manifest.ttl
//   brackwind-presets measure SOURCE --plugin BUNDLE
//     prints a Markdown table: values, RT60 and stereo width of each preset

#include "FactoryPresets.h"
#include "FileContents.h"
#include "Lv2Presets.h"
#include "PluginHost.h"
#include "PresetBuilder.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <map>
#include <stdexcept>

namespace
{
constexpr const char* usage =
    "Usage: brackwind-presets generate SOURCE --plugin BUNDLE --vst3-out DIR [--lv2-bundle DIR]\n"
    "       brackwind-presets measure SOURCE --plugin BUNDLE\n";

// Relative paths are taken from the current directory, so SOURCE and the option paths may be given
// either way.
juce::File fileFrom(const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// Creates the parent directory first, then replaces the file's content; a failure of either step
// throws std::runtime_error, which main reports with exit status 1.
void writeFile(const juce::File& file, const void* data, size_t size)
{
    if (!file.getParentDirectory().createDirectory() || !file.replaceWithData(data, size))
        throw std::runtime_error(("cannot write " + file.getFullPathName()).toStdString());
}

void writeText(const juce::File& file, const juce::String& text)
{
    writeFile(file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void generate(const std::vector<presets::FactoryPreset>& list, const juce::File& bundle, const juce::File& vst3Out,
              const std::optional<juce::File>& lv2Bundle)
{
    // One instance at the measurement rate, 512-sample blocks and two channels serves every
    // preset, since applyPreset restores each preset's whole state before reading it back.
    const auto plugin = host::loadPlugin(bundle, presets::measurementRate, 512, 2);

    // Presets renamed or removed since the last run must not linger.
    for (const auto& stale : vst3Out.findChildFiles(juce::File::findFiles, false, "*.vstpreset"))
        stale.deleteFile();

    // Each preset with the state blob the plug-in returned, kept so the LV2 files can be written
    // once all VST3 files exist.
    std::vector<presets::Lv2Preset> lv2Presets;
    for (const auto& preset : list)
    {
        // Throws if the plug-in ends up holding values other than the preset's, which stops the
        // whole run through main.
        const auto blob = presets::applyPreset(*plugin, preset);
        const auto file = presets::vstPresetFor(*plugin, blob);
        // The file is named after the preset, so two presets with the same name write to one file
        // and the later one remains.
        writeFile(vst3Out.getChildFile(presets::vstPresetFileName(preset)), file.getData(), file.getSize());
        lv2Presets.push_back({ preset, blob });
    }
    std::cout << "brackwind-presets: " << list.size() << " VST3 presets in " << vst3Out.getFullPathName() << "\n";

    if (lv2Bundle.has_value())
    {
        const auto manifestFile = lv2Bundle->getChildFile("manifest.ttl");
        // The manifest is read before anything in the bundle is written, so a missing or
        // unreadable manifest fails with the bundle untouched.
        const auto manifest = host::readTextFile(manifestFile, "LV2 manifest");
        writeText(lv2Bundle->getChildFile("presets.ttl"), presets::lv2PresetsTtl(BRACKWIND_LV2_URI, lv2Presets));
        // presets.ttl is written first; the manifest is then rewritten from the text read above,
        // with the presets listed in it.
        writeText(manifestFile, presets::manifestWithPresets(manifest, BRACKWIND_LV2_URI, lv2Presets));
        std::cout << "brackwind-presets: " << list.size() << " LV2 presets in " << lv2Bundle->getFullPathName() << "\n";
    }
}

juce::String fixed(double value, int decimals)
{
    return juce::String(value, decimals);
}

void measure(const std::vector<presets::FactoryPreset>& list, const juce::File& bundle)
{
    std::cout << "| Preset | dry_wet | variation | comb_time (s) | feedback | RT60 (s) | Width (side/mid) | "
                 "Correlation | Description |\n"
              << "|---|---:|---:|---:|---:|---:|---:|---:|---|\n";
    for (const auto& preset : list)
    {
        // measurePreset loads a fresh instance for every preset, so this loop loads the plug-in
        // once per row.
        const auto m = presets::measurePreset(bundle, preset);
        // With no RT60, a preset at feedback 1 or above is shown as frozen; any other decayed too
        // slowly and is shown as a lower bound, e.g. "> 30" for the 30-second window.
        const auto rt60 = m.rt60.has_value()        ? fixed(*m.rt60, 2)
                          : preset.feedback >= 1.0f ? juce::String(juce::CharPointer_UTF8("\xe2\x88\x9e (frozen)"))
                                                    : "> " + fixed(presets::measurementSeconds, 0);
        // The four preset values go through the stream unrounded; only RT60, width and correlation
        // are rounded to two decimals.
        std::cout << "| " << preset.name << " | " << preset.dryWet << " | " << preset.variation << " | "
                  << preset.combTime << " | " << preset.feedback << " | " << rt60 << " | " << fixed(m.sideToMid, 2)
                  << " | " << fixed(m.correlation, 2) << " | " << preset.description << " |\n";
    }
}

int run(const juce::StringArray& arguments)
{
    if (arguments.size() < 2 || (arguments[0] != "generate" && arguments[0] != "measure"))
    {
        std::cerr << usage;
        return 2;
    }
    std::map<juce::String, juce::String> options;
    juce::String source;
    // An argument starting with -- takes the next one as its value, and the first other argument
    // is SOURCE. A repeated option keeps its last value, and unknown options are stored but never
    // read. A second bare argument, or an option at the very end, is rejected: "measure a.txt
    // --plugin" fails on --plugin.
    for (int i = 1; i < arguments.size(); ++i)
    {
        if (arguments[i].startsWith("--") && i + 1 < arguments.size())
        {
            options[arguments[i]] = arguments[i + 1];
            ++i;
        }
        else if (source.isEmpty() && !arguments[i].startsWith("--"))
            source = arguments[i];
        else
        {
            std::cerr << "brackwind-presets: unexpected " << arguments[i] << "\n" << usage;
            return 2;
        }
    }
    const auto option = [&](const char* name) -> std::optional<juce::File>
    {
        const auto found = options.find(name);
        // An absent option gives std::nullopt; a present one becomes a path resolved against the
        // current directory.
        return found == options.end() ? std::nullopt : std::optional<juce::File>(fileFrom(found->second));
    };
    const auto plugin = option("--plugin");
    // Only generate needs --vst3-out; --lv2-bundle is optional and only generate reads it.
    if (source.isEmpty() || !plugin.has_value() || (arguments[0] == "generate" && !option("--vst3-out")))
    {
        std::cerr << usage;
        return 2;
    }

    // The preset list is read and parsed before any plug-in is loaded, so a bad list fails early.
    const auto list = presets::parseFactoryPresets(host::readTextFile(fileFrom(source), "preset list"));
    if (arguments[0] == "generate")
        generate(list, *plugin, *option("--vst3-out"), option("--lv2-bundle"));
    else
        measure(list, *plugin);
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    // VST3 hosting needs JUCE's message manager, run on this thread.
    const juce::ScopedJuceInitialiser_GUI juce;
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add(juce::String::fromUTF8(argv[i]));
    try
    {
        return run(arguments);
    }
    catch (const std::exception& error)
    {
        std::cerr << "brackwind-presets: error: " << error.what() << std::endl;
        return 1;
    }
}
