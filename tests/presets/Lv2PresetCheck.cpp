// The built LV2 plug-in's presets, as lilv lists them to LV2 hosts: exactly the
// factory presets, each with its label. Restores each into the plug-in, as hosts
// apply presets, then asks the plug-in for its state and checks that it holds the
// preset's four values.
//   brackwind_lv2_preset_check BUNDLE_DIR PLUGIN_URI PRESET_SOURCE

#include "FactoryPresets.h"
#include "ParameterLayout.h"

#include "../support/Lv2Session.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// What the plug-in stores when asked for its state: the property it writes its blob to.
struct StoredState
{
    // The URID of the one property to capture; store() ignores every other key. It stays zero
    // until check() maps it.
    LV2_URID key = 0;
    std::string value;
};

// The plug-in's save calls this once per property. Only the value under the watched key is kept,
// as text cut at its first zero byte or at size, whichever comes first. Success is returned for
// every key so the save carries on.
LV2_State_Status store(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t, uint32_t)
{
    auto& stored = *static_cast<StoredState*>(handle);
    if (key == stored.key)
        stored.value.assign(static_cast<const char*>(value), strnlen(static_cast<const char*>(value), size));
    return LV2_STATE_SUCCESS;
}

using lv2Session::Node;

int check(const char* bundleDir, const char* pluginUri, const char* sourceFile)
{
    // The factory list to compare against, parsed from the PRESET_SOURCE argument.
    const auto list = presets::parseFactoryPresets(juce::File(juce::String::fromUTF8(sourceFile)).loadFileAsString());

    std::unique_ptr<lv2Session::Plugin> session;
    // A runtime_error while opening the session is printed and turned into exit code 1 before any
    // preset is looked at.
    try
    {
        session = std::make_unique<lv2Session::Plugin>(bundleDir, pluginUri, 512);
    }
    catch (const std::runtime_error& e)
    {
        std::cerr << e.what() << "\n";
        return 1;
    }
    auto* world = session->world;
    const auto* plugin = session->plugin;
    auto& map = session->map;
    const auto* features = session->features();

    // The presets that apply to the plug-in, by label: each has one, and they are
    // exactly the factory presets (a host lists every one in its preset menu).
    Node presetClass{ lilv_new_uri(world, LV2_PRESETS__Preset) };
    Node labelPredicate{ lilv_new_uri(world, LILV_NS_RDFS "label") };
    // Gives the resources of the preset class related to this plug-in. Each one's own data is
    // loaded with lilv_world_load_resource before its label is asked for.
    auto* related = lilv_plugin_get_related(plugin, presetClass.node);
    std::vector<std::pair<std::string, std::string>> found; // label, URI
    int failures = 0;
    LILV_FOREACH(nodes, i, related)
    {
        const auto* preset = lilv_nodes_get(related, i);
        lilv_world_load_resource(world, preset);
        auto* labels = lilv_world_find_nodes(world, preset, labelPredicate.node, nullptr);
        // A preset with no label gets the empty string and is reported as a failure. Only the
        // first label counts.
        const std::string label =
            labels != nullptr && lilv_nodes_size(labels) > 0 ? lilv_node_as_string(lilv_nodes_get_first(labels)) : "";
        lilv_nodes_free(labels);
        // Exact, case-sensitive comparison of the UTF-8 label with each factory name.
        const auto isFactoryPreset =
            std::any_of(list.begin(), list.end(), [&](const auto& p) { return p.name.toStdString() == label; });
        if (label.empty() || !isFactoryPreset)
        {
            std::cerr << "FAIL lilv lists the preset <" << lilv_node_as_uri(preset) << "> labelled \"" << label
                      << "\", which is no factory preset\n";
            ++failures;
            continue;
        }
        found.emplace_back(label, lilv_node_as_uri(preset));
    }
    lilv_nodes_free(related);
    // Duplicate labels each pass the check above, so only this count catches a factory preset
    // listed twice. For example, 6 found against 5 in the list fails.
    if (found.size() > list.size())
    {
        std::cerr << "FAIL lilv lists " << found.size() << " factory presets for " << list.size() << " in the list\n";
        ++failures;
    }

    // For each factory preset: find its URI by label, restore it into a fresh instance, then save
    // and compare.
    for (const auto& preset : list)
    {
        const auto name = preset.name.toStdString();
        const auto match = std::find_if(found.begin(), found.end(), [&](const auto& f) { return f.first == name; });
        if (match == found.end())
        {
            std::cerr << "FAIL " << name << ": lilv lists no such preset of " << pluginUri << "\n";
            ++failures;
            continue;
        }

        Node presetUri{ lilv_new_uri(world, match->second.c_str()) };
        // The state comes from the already loaded world, with URIDs mapped through the session's
        // map so they match what the instance sees.
        auto* state = lilv_state_new_from_world(world, &map, presetUri.node);
        // A new instance for each preset, so no value can carry over from an earlier one.
        auto* instance = lilv_plugin_instantiate(plugin, 48000.0, features);
        if (state == nullptr || instance == nullptr)
        {
            std::cerr << "FAIL " << name << ": " << (state == nullptr ? "no state" : "the plug-in did not load")
                      << "\n";
            ++failures;
            lilv_state_free(state);
            lilv_instance_free(instance);
            continue;
        }
        // No port-value setter is passed, so only the plug-in's own state restore can set the
        // values checked below.
        lilv_state_restore(state, instance, nullptr, nullptr, 0, features);

        const auto* stateInterface =
            static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
        StoredState stored;
        // The key is the plug-in URI with ":StateString" appended, mapped to a URID. store()
        // captures only the property under it.
        stored.key = session->urid((std::string(pluginUri) + ":StateString").c_str());
        // A plug-in without the state interface leaves stored.value empty.
        if (stateInterface != nullptr)
            stateInterface->save(lilv_instance_get_handle(instance), store, &stored, LV2_STATE_IS_POD, features);
        lilv_instance_free(instance);
        lilv_state_free(state);

        juce::MemoryBlock blob;
        // The captured value is base64 text, decoded back into the blob that valuesInStateBlob
        // reads.
        blob.fromBase64Encoding(juce::String::fromUTF8(stored.value.c_str()));
        const auto values = presets::valuesInStateBlob(blob);
        const std::pair<const char*, float> expected[] = { { ParameterIds::dryWet, preset.dryWet },
                                                           { ParameterIds::variation, preset.variation },
                                                           { ParameterIds::combTime, preset.combTime },
                                                           { ParameterIds::feedback, preset.feedback } };
        bool ok = true;
        for (const auto& [id, value] : expected)
        {
            // A missing ID is reported as "nothing". Present values must equal the preset's
            // exactly, as floats.
            const auto* held = values.getVarPointer(id);
            if (held == nullptr || static_cast<float>(*held) != value)
            {
                std::cerr << "FAIL " << name << ": after the preset the plug-in holds " << id << " = "
                          << (held == nullptr ? "nothing" : held->toString()) << ", the preset says " << value << "\n";
                ok = false;
            }
        }
        // Counts at most one failure per preset, however many of its values are wrong.
        failures += ok ? 0 : 1;
        if (ok)
            std::cout << "ok   " << name << "\n";
    }
    return failures == 0 ? 0 : 1;
}
} // namespace

int main(int argc, char* argv[])
{
    // Exit code 2 for wrong usage, 1 for any failure or exception, 0 when every check passed.
    if (argc != 4)
    {
        std::cerr << "usage: brackwind_lv2_preset_check BUNDLE_DIR PLUGIN_URI PRESET_SOURCE\n";
        return 2;
    }
    try
    {
        return check(argv[1], argv[2], argv[3]);
    }
    catch (const std::exception& error)
    {
        std::cerr << error.what() << "\n";
        return 1;
    }
}
