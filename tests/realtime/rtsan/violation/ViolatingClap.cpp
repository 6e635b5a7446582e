// A test-only CLAP plug-in that breaks the real-time rules on purpose: its process()
// allocates and takes a lock, as a careless plug-in would. The RealtimeSanitizer host must
// report it, or the real-time check proves nothing. Stereo in, stereo out, a copy; no
// parameters, an empty state.
#include <clap/entry.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace
{
// Exposes one CLAP plug-in through clap_entry. get_factory hands out the factory only for the
// plugin-factory id, the factory lists this single descriptor, and create builds a plain
// clap_plugin_t whose callbacks are almost all fixed-answer lambdas. On each call, process locks a
// mutex shared at namespace scope and heap-allocates a scratch buffer, then copies two channels
// from input port 0 through the scratch to output port 0. The params extension reports zero
// parameters, and the state extension saves and loads nothing but reports success.
const char* features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, nullptr };
const clap_plugin_descriptor_t descriptor{
    CLAP_VERSION, "zil.brackwind.test.violating", "Violating (test only)", "zil", "", "", "", "1", "", features
};

// Declared at namespace scope, so every instance the factory creates locks this same mutex.
std::mutex mutex;

// Output equals input. A 256-frame block allocates 256 floats, copies channel 0 in and out through
// them, then channel 1, and frees the buffer when scratch leaves scope.
clap_process_status process(const clap_plugin_t*, const clap_process_t* block)
{
    const std::lock_guard<std::mutex> lock(mutex);
    const auto scratch = std::make_unique<float[]>(block->frames_count);
    // Assumes the host connects two channels on the first input and the first output port. The
    // count is fixed here, not read from the block.
    for (std::uint32_t channel = 0; channel < 2; ++channel)
    {
        const float* in = block->audio_inputs[0].data32[channel];
        std::copy(in, in + block->frames_count, scratch.get());
        std::copy(scratch.get(), scratch.get() + block->frames_count, block->audio_outputs[0].data32[channel]);
    }
    return CLAP_PROCESS_CONTINUE;
}

const clap_plugin_params_t noParams{
    [](const clap_plugin_t*) -> std::uint32_t { return 0; },
    [](const clap_plugin_t*, std::uint32_t, clap_param_info_t*) { return false; },
    [](const clap_plugin_t*, clap_id, double*) { return false; },
    [](const clap_plugin_t*, clap_id, double, char*, std::uint32_t) { return false; },
    [](const clap_plugin_t*, clap_id, const char*, double*) { return false; },
    [](const clap_plugin_t*, const clap_input_events_t*, const clap_output_events_t*) {},
};

const clap_plugin_state_t emptyState{
    [](const clap_plugin_t*, const clap_ostream_t*) { return true; },
    [](const clap_plugin_t*, const clap_istream_t*) { return true; },
};

// Any id but the descriptor's gives nullptr. The struct allocated here is freed by its own destroy
// callback.
const clap_plugin_t* create(const clap_plugin_factory_t*, const clap_host_t*, const char* id)
{
    if (std::strcmp(id, descriptor.id) != 0)
        return nullptr;
    auto* plugin = new clap_plugin_t{};
    plugin->desc = &descriptor;
    plugin->init = [](const clap_plugin_t*) { return true; };
    plugin->destroy = [](const clap_plugin_t* p) { delete p; };
    plugin->activate = [](const clap_plugin_t*, double, std::uint32_t, std::uint32_t) { return true; };
    plugin->deactivate = [](const clap_plugin_t*) {};
    plugin->start_processing = [](const clap_plugin_t*) { return true; };
    plugin->stop_processing = [](const clap_plugin_t*) {};
    plugin->reset = [](const clap_plugin_t*) {};
    plugin->process = process;
    // Only the params and state extensions are offered; any other name gets nullptr.
    plugin->get_extension = [](const clap_plugin_t*, const char* extension) -> const void*
    {
        if (std::strcmp(extension, CLAP_EXT_PARAMS) == 0)
            return &noParams;
        if (std::strcmp(extension, CLAP_EXT_STATE) == 0)
            return &emptyState;
        return nullptr;
    };
    plugin->on_main_thread = [](const clap_plugin_t*) {};
    return plugin;
}

// Reports one plug-in; index 0 gives the descriptor and any other index gives nullptr.
const clap_plugin_factory_t factory{
    [](const clap_plugin_factory_t*) -> std::uint32_t { return 1; },
    [](const clap_plugin_factory_t*, std::uint32_t index) { return index == 0 ? &descriptor : nullptr; },
    create,
};
} // namespace

extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry{
    CLAP_VERSION,
    [](const char*) { return true; },
    [] {},
    [](const char* id) -> const void* { return std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr; },
};
