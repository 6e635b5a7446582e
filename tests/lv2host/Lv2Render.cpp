// A small LV2 host on lilv alone, built for every architecture the plug-in is built
// for, so that the same bundle can be rendered the same way on each:
//   brackwind_lv2_render BUNDLE_DIR PLUGIN_URI presets
//       prints the labels of the plug-in's presets, one a line, sorted
//   brackwind_lv2_render BUNDLE_DIR PLUGIN_URI render OUT [--preset LABEL] [--set SECONDS ID VALUE]...
//       renders a fixed stereo input (a burst of noise from a fixed seed, then
//       silence; 48000 Hz, blocks of 256, 4 s) and writes the output as raw
//       little-endian 32-bit floats, interleaved. --preset restores a preset first;
//       --set changes a parameter (by ID) at the first frame at or after SECONDS, as a
//       host's automation does, with a patch:Set message on the plug-in's control input.
// Exit status: 0, 1 when the plug-in fails, 2 for a bad command line.

#include "../support/Lv2Session.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockLength = 256;
constexpr uint32_t totalFrames = 4 * 48000;
constexpr uint32_t burstFrames = 24000;
constexpr size_t atomCapacity = 65536;

struct Failure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

using lv2Session::Node;

struct Change
{
    double seconds;
    std::string id;
    float value;
};

// The same numbers on every machine: a 32-bit linear congruential generator, scaled exactly.
std::vector<float> fixedInput()
{
    std::vector<float> samples(size_t{ totalFrames } * 2, 0.0f);
    uint32_t state = 12345u;
    for (size_t i = 0; i < size_t{ burstFrames } * 2; ++i)
    {
        state = state * 1664525u + 1013904223u;
        samples[i] = static_cast<float>(static_cast<int32_t>(state >> 8) - (1 << 23)) / static_cast<float>(1 << 24);
    }
    return samples;
}

class Host
{
public:
    Host(const std::string& bundleDir, const char* pluginUri)
        : session(bundleDir, pluginUri, static_cast<std::int32_t>(blockLength))
    {
    }

    // Label -> preset URI, for the presets that apply to the plug-in.
    std::vector<std::pair<std::string, std::string>> presets()
    {
        Node presetClass{ lilv_new_uri(world, LV2_PRESETS__Preset) };
        Node labelPredicate{ lilv_new_uri(world, LILV_NS_RDFS "label") };
        std::vector<std::pair<std::string, std::string>> found;
        auto* related = lilv_plugin_get_related(plugin, presetClass.node);
        LILV_FOREACH(nodes, i, related)
        {
            const auto* preset = lilv_nodes_get(related, i);
            lilv_world_load_resource(world, preset);
            auto* labels = lilv_world_find_nodes(world, preset, labelPredicate.node, nullptr);
            found.emplace_back(labels != nullptr && lilv_nodes_size(labels) > 0
                                   ? lilv_node_as_string(lilv_nodes_get_first(labels))
                                   : "",
                               lilv_node_as_uri(preset));
            lilv_nodes_free(labels);
        }
        lilv_nodes_free(related);
        std::sort(found.begin(), found.end());
        return found;
    }

    std::vector<float> render(const std::string& presetLabel, std::vector<Change> changes)
    {
        const auto* features = session.features();
        auto* instance = lilv_plugin_instantiate(plugin, sampleRate, features);
        if (instance == nullptr)
            throw Failure("the plug-in does not instantiate");

        // Ports: stereo audio in and out, the control input (patch messages) and output
        // (atom sequences), and control values at their defaults.
        lv2Session::Ports ports(session, instance, blockLength, atomCapacity);
        auto& audioIn = ports.audioIn;
        const auto& audioOut = ports.audioOut;
        if (audioIn.size() != 2 || audioOut.size() != 2)
            throw Failure("the plug-in has no stereo input and output");

        lilv_instance_activate(instance);
        if (!presetLabel.empty())
            restorePreset(instance, presetLabel, features);

        std::stable_sort(changes.begin(), changes.end(),
                         [](const Change& a, const Change& b) { return a.seconds < b.seconds; });
        std::vector<std::pair<LV2_URID, const Change*>> pending;
        for (const auto& change : changes)
            pending.emplace_back(urid(session.parameterUri(change.id).c_str()), &change);

        const auto input = fixedInput();
        std::vector<float> output(input.size());
        size_t next = 0;
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &session.map);
        for (uint32_t start = 0; start < totalFrames; start += blockLength)
        {
            const auto frames = std::min(blockLength, totalFrames - start);
            for (uint32_t i = 0; i < frames; ++i)
                for (size_t channel = 0; channel < 2; ++channel)
                    audioIn[channel][i] = input[(size_t{ start } + i) * 2 + channel];

            // The changes due in this block, each at its frame.
            lv2_atom_forge_set_buffer(&forge, ports.atomIn.data(), ports.atomIn.size());
            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_sequence_head(&forge, &sequence, 0);
            for (; next < pending.size() && pending[next].second->seconds * sampleRate < start + frames; ++next)
            {
                const auto due = std::ceil(pending[next].second->seconds * sampleRate);
                lv2_atom_forge_frame_time(&forge, static_cast<int64_t>(std::max(0.0, due - start)));
                LV2_Atom_Forge_Frame object;
                lv2_atom_forge_object(&forge, &object, 0, urid(LV2_PATCH__Set));
                lv2_atom_forge_key(&forge, urid(LV2_PATCH__property));
                lv2_atom_forge_urid(&forge, pending[next].first);
                lv2_atom_forge_key(&forge, urid(LV2_PATCH__value));
                lv2_atom_forge_float(&forge, pending[next].second->value);
                lv2_atom_forge_pop(&forge, &object);
            }
            lv2_atom_forge_pop(&forge, &sequence);
            ports.offerAtomOutput();

            lilv_instance_run(instance, frames);
            for (uint32_t i = 0; i < frames; ++i)
                for (size_t channel = 0; channel < 2; ++channel)
                    output[(size_t{ start } + i) * 2 + channel] = audioOut[channel][i];
        }
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
        return output;
    }

private:
    LV2_URID urid(const char* uri) { return session.urid(uri); }

    void restorePreset(LilvInstance* instance, const std::string& label, const LV2_Feature* const* features)
    {
        const auto all = presets();
        const auto found =
            std::find_if(all.begin(), all.end(), [&](const auto& preset) { return preset.first == label; });
        if (found == all.end())
            throw Failure("the plug-in has no preset labelled " + label);
        Node presetUri{ lilv_new_uri(world, found->second.c_str()) };
        auto* state = lilv_state_new_from_world(world, &session.map, presetUri.node);
        if (state == nullptr)
            throw Failure("lilv cannot read the preset " + label);
        lilv_state_restore(state, instance, nullptr, nullptr, 0, features);
        lilv_state_free(state);
    }

    lv2Session::Plugin session;
    LilvWorld* world = session.world;
    const LilvPlugin* plugin = session.plugin;
};

int usage()
{
    std::cerr << "usage: brackwind_lv2_render BUNDLE_DIR PLUGIN_URI presets\n"
                 "       brackwind_lv2_render BUNDLE_DIR PLUGIN_URI render OUT [--preset LABEL] "
                 "[--set SECONDS ID VALUE]...\n";
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::vector<std::string> args(argv + 1, argv + argc);
    try
    {
        Host host(args[0], argv[2]);
        if (args[2] == "presets" && args.size() == 3)
        {
            for (const auto& preset : host.presets())
                std::cout << preset.first << "\n";
            return 0;
        }
        if (args[2] != "render" || args.size() < 4)
            return usage();

        std::string preset;
        std::vector<Change> changes;
        for (size_t i = 4; i < args.size(); ++i)
        {
            if (args[i] == "--preset" && i + 1 < args.size())
                preset = args[++i];
            else if (args[i] == "--set" && i + 3 < args.size())
            {
                changes.push_back({ std::stod(args[i + 1]), args[i + 2], std::stof(args[i + 3]) });
                i += 3;
            }
            else
                return usage();
        }
        const auto output = host.render(preset, changes);
        std::ofstream out(args[3], std::ios::binary);
        out.write(reinterpret_cast<const char*>(output.data()),
                  static_cast<std::streamsize>(output.size() * sizeof(float)));
        if (!out.flush())
            throw Failure("cannot write " + args[3]);
        return 0;
    }
    catch (const std::logic_error&) // std::stod and std::stof on a bad number
    {
        return usage();
    }
    catch (const std::runtime_error& failure) // Failure, and lilv finding no plug-in
    {
        std::cerr << "brackwind_lv2_render: " << failure.what() << "\n";
        return 1;
    }
}
