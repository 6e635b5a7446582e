#pragma once

// A test host's side of one LV2 plug-in, on lilv: the world with the plug-in's bundle
// loaded, the plug-in found by its URI, the URID map and unmap, and the features that
// hosts hand an instance (the map, the unmap, the block length as an option, and the
// promise that blocks stay within it). Shared by the tests' lilv hosts.
#include "UridTable.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace lv2Session
{
struct Node
{
    LilvNode* node;
    ~Node() { lilv_node_free(node); }
};

class Plugin
{
public:
    // Throws std::runtime_error when lilv finds no such plug-in in the bundle.
    Plugin(const std::string& bundleDir, const char* pluginUri, std::int32_t maxBlock)
        : blockLength(maxBlock)
    {
        std::string bundleUri = "file://" + std::filesystem::absolute(bundleDir).string();
        if (bundleUri.back() != '/')
            bundleUri += '/';
        const Node bundle{ lilv_new_uri(world, bundleUri.c_str()) };
        lilv_world_load_bundle(world, bundle.node);
        const Node uri{ lilv_new_uri(world, pluginUri) };
        plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri.node);
        if (plugin == nullptr)
        {
            lilv_world_free(world);
            throw std::runtime_error("lilv finds no plug-in " + std::string(pluginUri) + " in " + bundleDir);
        }
    }
    ~Plugin() { lilv_world_free(world); }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    LV2_URID urid(const char* uri) { return UridTable::map(&table, uri); }
    const LV2_Feature* const* features() const { return featureList; }

    // The URI of the parameter with this ID among those the plug-in lists as writable.
    // Throws std::runtime_error if there is none.
    std::string parameterUri(const std::string& id) const
    {
        const Node writable{ lilv_new_uri(world, LV2_PATCH__writable) };
        auto* parameters = lilv_world_find_nodes(world, lilv_plugin_get_uri(plugin), writable.node, nullptr);
        std::string found;
        LILV_FOREACH(nodes, i, parameters)
        {
            const std::string uri = lilv_node_as_uri(lilv_nodes_get(parameters, i));
            if (uri.size() > id.size() && uri.compare(uri.size() - id.size(), id.size(), id) == 0 &&
                uri[uri.size() - id.size() - 1] == ':')
                found = uri;
        }
        lilv_nodes_free(parameters);
        if (found.empty())
            throw std::runtime_error("the plug-in has no writable parameter " + id);
        return found;
    }

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LV2_URID_Map map{ &table, UridTable::map };
    LV2_URID_Unmap unmap{ &table, UridTable::unmap };

private:
    UridTable table;
    std::int32_t blockLength;
    const LV2_Options_Option options[3] = {
        { LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__maxBlockLength), sizeof(std::int32_t), urid(LV2_ATOM__Int),
          &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, urid(LV2_BUF_SIZE__minBlockLength), sizeof(std::int32_t), urid(LV2_ATOM__Int),
          &blockLength },
        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
    };
    LV2_Feature mapFeature{ LV2_URID__map, &map };
    LV2_Feature unmapFeature{ LV2_URID__unmap, &unmap };
    LV2_Feature optionsFeature{ LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options) };
    LV2_Feature boundedFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* featureList[5] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };
};

// An instance's ports as a plain host connects them: each audio port to a buffer of
// frames, the atom input and output to buffers of atomBytes, and each control port to a
// value at its default. Throws std::runtime_error for a port of another kind.
struct Ports
{
    Ports(const Plugin& session, LilvInstance* instance, std::uint32_t frames, std::size_t atomBytes)
        : controls(lilv_plugin_get_num_ports(session.plugin), 0.0f)
        , atomIn(atomBytes)
        , atomOut(atomBytes)
    {
        const auto* plugin = session.plugin;
        const Node audioClass{ lilv_new_uri(session.world, LV2_CORE__AudioPort) };
        const Node atomClass{ lilv_new_uri(session.world, LV2_ATOM__AtomPort) };
        const Node controlClass{ lilv_new_uri(session.world, LV2_CORE__ControlPort) };
        const Node inputClass{ lilv_new_uri(session.world, LV2_CORE__InputPort) };
        for (std::uint32_t index = 0; index < controls.size(); ++index)
        {
            const auto* port = lilv_plugin_get_port_by_index(plugin, index);
            const bool isInput = lilv_port_is_a(plugin, port, inputClass.node);
            if (lilv_port_is_a(plugin, port, audioClass.node))
            {
                auto& buffers = isInput ? audioIn : audioOut;
                buffers.emplace_back(frames, 0.0f);
                lilv_instance_connect_port(instance, index, buffers.back().data());
            }
            else if (lilv_port_is_a(plugin, port, atomClass.node))
                lilv_instance_connect_port(instance, index, isInput ? atomIn.data() : atomOut.data());
            else if (lilv_port_is_a(plugin, port, controlClass.node))
            {
                LilvNode* defaultValue = nullptr;
                lilv_port_get_range(plugin, port, &defaultValue, nullptr, nullptr);
                controls[index] = defaultValue != nullptr ? lilv_node_as_float(defaultValue) : 0.0f;
                lilv_node_free(defaultValue);
                lilv_instance_connect_port(instance, index, &controls[index]);
            }
            else
                throw std::runtime_error("port " + std::to_string(index) + " is of no kind this host knows");
        }
    }

    // Before each run: the atom output's whole capacity offered to the plug-in.
    void offerAtomOutput()
    {
        auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atomOut.data());
        sequence->atom.type = 0;
        sequence->atom.size = static_cast<std::uint32_t>(atomOut.size() - sizeof(LV2_Atom));
    }

    std::vector<float> controls;
    std::vector<std::vector<float>> audioIn, audioOut;
    std::vector<std::uint8_t> atomIn, atomOut;
};
} // namespace lv2Session
