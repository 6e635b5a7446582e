// An LV2 host of the tests' own on lilv, built with RealtimeSanitizer. It instantiates
// the plug-in of a bundle as hosts do and runs every case of RealtimeCases.h through
// run() on an audio thread, with only that call in the real-time section: host
// automation as patch:Set messages on the control input, the bypass as the lv2:enabled
// port. Meanwhile its main thread saves the plug-in's state again and again (LV2 lets
// save run beside run()); each case restores the last saved state before it starts.
// A blocking call inside run() ends the program with the sanitizer's report.
//   brackwind_rt_lv2 BUNDLE_DIR PLUGIN_URI
#include "Lv2Session.h"
#include "RealtimeCases.h"
#include "RealtimeSection.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Capacity of the control input's atom buffer. Each block's sequence is forged into ports.atomIn,
// and that buffer's size bounds the forge. A block writes at most twelve patch:Set objects: four
// parameters, three points each.
constexpr std::size_t atomCapacity = 65536;

// Exits with status 2, the same code as a usage error. std::exit does not unwind the stack, so
// Host's destructor does not run on this path.
[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "brackwind_rt_lv2: %s\n", what.c_str());
    std::exit(2);
}

using lv2Session::Node;

// Keeps the lilv session, the four parameters' URIDs and ranges, and the last saved state across
// cases. The constructor looks up the parameters once, and run() is called once per case.
class Host
{
public:
    Host(const std::string& bundleDir, const char* pluginUri)
        : session(bundleDir, pluginUri, realtimeCases::maxBlock)
    {
        findParameters();
    }
    ~Host() { lilv_state_free(saved); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    void run(const realtimeCases::Case& c)
    {
        auto* world = session.world;
        const auto* plugin = session.plugin;
        const auto* features = session.features();

        // A fresh instance at the case's rate: a host's reactivation at another rate.
        auto* instance = lilv_plugin_instantiate(plugin, c.sampleRate, features);
        if (instance == nullptr)
            fail("the plug-in does not instantiate");

        lv2Session::Ports ports(session, instance, realtimeCases::maxBlock, atomCapacity);
        auto& audioIn = ports.audioIn;
        const Node inputClass{ lilv_new_uri(world, LV2_CORE__InputPort) };
        const Node enabledDesignation{ lilv_new_uri(world, LV2_CORE_PREFIX "enabled") };
        // Stays null when the plug-in has no lv2:enabled input port. The bypass is then never
        // written.
        float* enabled = nullptr;
        if (const auto* port = lilv_plugin_get_port_by_designation(plugin, inputClass.node, enabledDesignation.node))
            enabled = &ports.controls[lilv_port_get_index(plugin, port)];
        if (audioIn.size() != 2 || ports.audioOut.size() != 2)
            fail("the plug-in has no stereo input and output");

        lilv_instance_activate(instance);
        // Restores the state the previous case's main thread saved last. The first case has none
        // to restore.
        if (saved != nullptr)
            lilv_state_restore(saved, instance, nullptr, nullptr, 0, features);

        const auto blocks = realtimeCases::plan(c);
        const auto noise = realtimeCases::noise();
        std::atomic<bool> running{ true };
        long frames = 0;
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, &session.map);
        // Mapped here on the main thread before the audio thread starts, so the block loop only
        // uses the numbers.
        const LV2_URID patchSet = urid(LV2_PATCH__Set), property = urid(LV2_PATCH__property),
                       value = urid(LV2_PATCH__value);

        std::thread audio(
            [&]
            {
                for (const auto& block : blocks)
                {
                    // The host's own work, outside the section: input, messages, the switch.
                    for (std::size_t channel = 0; channel < 2; ++channel)
                        std::copy(noise.begin() + static_cast<long>(channel) * realtimeCases::maxBlock,
                                  noise.begin() + static_cast<long>(channel) * realtimeCases::maxBlock + block.frames,
                                  audioIn[channel].begin());
                    // Resets the forge to the start of atomIn on each block, so each block's
                    // sequence overwrites the previous one.
                    lv2_atom_forge_set_buffer(&forge, ports.atomIn.data(), ports.atomIn.size());
                    LV2_Atom_Forge_Frame sequence;
                    lv2_atom_forge_sequence_head(&forge, &sequence, 0);
                    // Point-major order keeps frame times non-decreasing, as an atom sequence
                    // needs. Offsets are frames*(4*point+p)/12; at 512 frames they run 0, 42, 85,
                    // 128 for point 0, then 170 for point 1.
                    for (int point = 0; point < 3; ++point)
                        for (std::size_t p = 0; p < 4; ++p)
                        {
                            // Skips parameters findParameters did not match (URID 0) and
                            // parameters with no points this block. A non-empty list holds three
                            // points, so the index is in range.
                            if (parameters[p] == 0 || block.points[p].empty())
                                continue;
                            const auto& change = block.points[p][static_cast<std::size_t>(point)];
                            lv2_atom_forge_frame_time(&forge, change.offset);
                            LV2_Atom_Forge_Frame object;
                            lv2_atom_forge_object(&forge, &object, 0, patchSet);
                            lv2_atom_forge_key(&forge, property);
                            lv2_atom_forge_urid(&forge, parameters[p]);
                            lv2_atom_forge_key(&forge, value);
                            lv2_atom_forge_float(
                                &forge, static_cast<float>(minimum[p] + (maximum[p] - minimum[p]) * change.normalised));
                            lv2_atom_forge_pop(&forge, &object);
                        }
                    lv2_atom_forge_pop(&forge, &sequence);
                    ports.offerAtomOutput();
                    // A bypass of 1 means bypassed, so the port gets 0. Blocks with -1 leave the
                    // port as it was.
                    if (enabled != nullptr && block.bypass >= 0)
                        *enabled = block.bypass == 1 ? 0.0f : 1.0f;

                    auto call = [&] { lilv_instance_run(instance, static_cast<uint32_t>(block.frames)); };
                    inRealtimeSection(call);
                    frames += block.frames;
                    realtimeCases::pace(c, block.frames);
                }
                running.store(false);
            });
        int states = 0;
        // Runs concurrently with the audio thread. Each save replaces and frees the previous one,
        // so only the last state outlives the case, for the next case to restore.
        for (; running.load(); ++states)
        {
            auto* state = lilv_state_new_from_instance(plugin, instance, &session.map, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, 0, features);
            if (state == nullptr)
                fail("the state could not be saved");
            lilv_state_free(saved);
            saved = state;
            std::this_thread::yield();
        }
        // The join comes first so that run() never overlaps deactivation or freeing of the
        // instance.
        audio.join();
        lilv_instance_deactivate(instance);
        lilv_instance_free(instance);
        std::printf("lv2: %s at %.0f Hz: %ld frames; meanwhile %d states saved\n", c.name, c.sampleRate, frames,
                    states);
    }

private:
    LV2_URID urid(const char* uri) { return session.urid(uri); }

    // The writable parameters by name, with their ranges.
    void findParameters()
    {
        auto* world = session.world;
        Node writable{ lilv_new_uri(world, LV2_PATCH__writable) };
        Node minimumPredicate{ lilv_new_uri(world, LV2_CORE__minimum) };
        Node maximumPredicate{ lilv_new_uri(world, LV2_CORE__maximum) };
        auto* found = lilv_world_find_nodes(world, lilv_plugin_get_uri(session.plugin), writable.node, nullptr);
        LILV_FOREACH(nodes, i, found)
        {
            const auto* node = lilv_nodes_get(found, i);
            const std::string uri = lilv_node_as_uri(node);
            for (std::size_t p = 0; p < 4; ++p)
            {
                const auto& id = realtimeCases::parameterNames[p];
                // The size check keeps the index of the ':' within the string.
                if (uri.size() > id.size() && uri.compare(uri.size() - id.size(), id.size(), id) == 0 &&
                    uri[uri.size() - id.size() - 1] == ':')
                {
                    parameters[p] = urid(uri.c_str());
                    LilvNode* low = lilv_world_get(world, node, minimumPredicate.node, nullptr);
                    LilvNode* high = lilv_world_get(world, node, maximumPredicate.node, nullptr);
                    minimum[p] = low != nullptr ? lilv_node_as_float(low) : 0.0f;
                    maximum[p] = high != nullptr ? lilv_node_as_float(high) : 1.0f;
                    lilv_node_free(low);
                    lilv_node_free(high);
                }
            }
        }
        lilv_nodes_free(found);
    }

    lv2Session::Plugin session;
    std::array<LV2_URID, 4> parameters{};
    std::array<float, 4> minimum{}, maximum{};
    // Owned by Host. It is replaced on each save and read at the start of the next case.
    LilvState* saved = nullptr;
};
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: brackwind_rt_lv2 BUNDLE_DIR PLUGIN_URI\n");
        return 2;
    }
    try
    {
        // One Host serves all cases in order, so the saved state carries from one case into the
        // next.
        Host host(argv[1], argv[2]);
        for (const auto& c : realtimeCases::cases)
            host.run(c);
    }
    catch (const std::exception& e)
    {
        // Exceptions from the session or from lilv end the program with status 2.
        fail(e.what());
    }
    // Reaching this line means no sanitizer report ended any case.
    std::printf("lv2: 0 RealtimeSanitizer reports\n");
    return 0;
}
