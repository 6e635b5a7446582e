/*
 * Renders one frame-model script through a built plug-in in each of three formats. Each renderer
 * loads and activates the plug-in at sampleRate with room for maxBlock frames. It resolves the
 * four parameter names to that format's ids in host order, so a Point's parameter index selects
 * its id directly. For each block it copies the block's slice of input and hands over the block's
 * points as that format's events. VST3 gets normalised values; LV2 and CLAP get Layout::plain
 * values. It then appends the processed frames, so each output channel ends up length(script)
 * long.
 */
#pragma once

// A script of host automation (FrameModel.h) through each built format as its hosts
// drive it: the VST3 on the SDK's interfaces (one queue a parameter, its points at their
// offsets), the LV2 through lilv (a patch:Set at each point's frame) and the CLAP through
// the tests' own host (an event at each point's time). Stereo, at 48 kHz, in the script's
// blocks. Throws std::runtime_error when a plug-in refuses.
#include "ClapTestSupport.h"
#include "FrameModel.h"
#include "Lv2Session.h"
#include "Vst3Session.h"

#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace frameModel
{
inline constexpr double sampleRate = 48000.0;
// Each block's frames must be at most this, because the I/O buffers hold maxBlock frames per
// channel.
inline constexpr int maxBlock = 2048;

inline Channels vst3Render(const Script& script, const Channels& input)
{
    auto plugin = vst3Session::load(BRACKWIND_VST3_MODULE);
    vst3Session::activate(plugin, sampleRate, maxBlock);
    std::vector<Steinberg::Vst::ParamID> ids;
    // The ids follow parameterNames, so ids[point.parameter] is the point's parameter.
    for (const auto& name : parameterNames)
        ids.push_back(plugin.parameterId(name).value());

    // Both channels share one buffer, with channel c starting at c × maxBlock.
    vst3Session::StereoBlock io{ maxBlock };
    vst3Session::Changes changes;
    Channels output(2);
    std::size_t done = 0;
    for (const auto& block : script)
    {
        // One queue a parameter, its points in the order the host sends them.
        changes.used = 0;
        // Points are grouped by parameter, and each group keeps the order they were sent in. A
        // queue is created only at a parameter's first point. For example, feedback@10, dry_wet@5
        // and feedback@3 give a dry_wet queue [5] and a feedback queue [10, 3].
        for (std::size_t parameter = 0; parameter < ids.size(); ++parameter)
        {
            vst3Session::ValueQueue* queue = nullptr;
            for (const auto& point : block.points)
                if (point.parameter == parameter)
                {
                    if (queue == nullptr)
                        queue = &changes.add(ids[parameter]);
                    queue->points.push_back({ point.offset, point.normalised });
                }
        }
        for (std::size_t c = 0; c < 2; ++c)
            std::copy_n(input[c].begin() + static_cast<std::ptrdiff_t>(done), block.frames,
                        io.in.begin() + static_cast<std::ptrdiff_t>(c * maxBlock));
        auto data = io.data(block.frames, &changes);
        // Any result other than kResultTrue stops the render.
        if (plugin.processor->process(data) != Steinberg::kResultTrue)
            throw std::runtime_error("the VST3 refuses a block");
        for (std::size_t c = 0; c < 2; ++c)
        {
            const auto from = io.out.begin() + static_cast<std::ptrdiff_t>(c * maxBlock);
            output[c].insert(output[c].end(), from, from + block.frames);
        }
        done += static_cast<std::size_t>(block.frames);
    }
    vst3Session::deactivate(plugin);
    // Terminated only after deactivation.
    plugin.component->terminate();
    return output;
}

inline Channels lv2Render(const Script& script, const Channels& input, const Layout& layout)
{
    lv2Session::Plugin session(BRACKWIND_LV2_BUNDLE, BRACKWIND_LV2_URI, maxBlock);
    auto* instance = lilv_plugin_instantiate(session.plugin, sampleRate, session.features());
    if (instance == nullptr)
        throw std::runtime_error("the LV2 plug-in does not instantiate");
    std::vector<LV2_URID> properties;
    for (const auto& name : parameterNames)
        properties.push_back(session.urid(session.parameterUri(name).c_str()));
    // Atom input is given 65536 bytes for each block's patch:Set events.
    lv2Session::Ports ports(session, instance, maxBlock, 65536);
    // Must be active before the first run.
    lilv_instance_activate(instance);

    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, &session.map);
    Channels output(2);
    std::size_t done = 0;
    for (const auto& block : script)
    {
        // Each point a patch:Set at its frame, in the order the host sends them.
        lv2_atom_forge_set_buffer(&forge, ports.atomIn.data(), ports.atomIn.size());
        LV2_Atom_Forge_Frame sequence;
        // Unit 0 makes the event times below frame offsets within the block.
        lv2_atom_forge_sequence_head(&forge, &sequence, 0);
        for (const auto& point : block.points)
        {
            lv2_atom_forge_frame_time(&forge, point.offset);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object(&forge, &object, 0, session.urid(LV2_PATCH__Set));
            lv2_atom_forge_key(&forge, session.urid(LV2_PATCH__property));
            lv2_atom_forge_urid(&forge, properties[point.parameter]);
            lv2_atom_forge_key(&forge, session.urid(LV2_PATCH__value));
            // LV2 takes the plain value, converted from the point's normalised one through the
            // plug-in's own layout.
            lv2_atom_forge_float(&forge, layout.plain(point.parameter, point.normalised));
            lv2_atom_forge_pop(&forge, &object);
        }
        // Closing the sequence writes its final size into the atom header.
        lv2_atom_forge_pop(&forge, &sequence);
        ports.offerAtomOutput();

        for (std::size_t c = 0; c < 2; ++c)
            std::copy_n(input[c].begin() + static_cast<std::ptrdiff_t>(done), block.frames, ports.audioIn[c].begin());
        lilv_instance_run(instance, static_cast<std::uint32_t>(block.frames));
        for (std::size_t c = 0; c < 2; ++c)
            output[c].insert(output[c].end(), ports.audioOut[c].begin(), ports.audioOut[c].begin() + block.frames);
        done += static_cast<std::size_t>(block.frames);
    }
    // Deactivated before it is freed.
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    return output;
}

inline Channels clapRender(const Script& script, const Channels& input, const Layout& layout)
{
    clapHost::Instance instance(clapTest::brackwind());
    if (!instance.activate(sampleRate, maxBlock))
        throw std::runtime_error("the CLAP does not activate");
    std::vector<clap_id> ids;
    for (const auto& name : parameterNames)
        ids.push_back(instance.paramId(name));

    // Starts with no channels; append builds them up from the processed pieces.
    Channels output;
    std::size_t done = 0;
    for (const auto& block : script)
    {
        // Event times are the points' offsets, in send order, with plain values.
        std::vector<clapHost::ParamEvent> events;
        for (const auto& point : block.points)
            events.push_back({ static_cast<std::uint32_t>(point.offset), ids[point.parameter],
                               layout.plain(point.parameter, point.normalised) });
        auto piece = clapTest::slice(input, done, static_cast<std::size_t>(block.frames));
        if (instance.process(piece, events) != CLAP_PROCESS_CONTINUE)
            throw std::runtime_error("the CLAP refuses a block");
        clapTest::append(output, piece);
        done += static_cast<std::size_t>(block.frames);
    }
    return output;
}

} // namespace frameModel
