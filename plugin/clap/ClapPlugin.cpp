/*
 * The CLAP instance around the processor: the host's calls arrive through the clap_plugin_t
 * pointers and the extension tables, each finding the instance with from(p), and are passed on to
 * the processor, Parameters or Gui. Host parameter events apply at their sample inside process,
 * are stored atomically by Parameters, and reach the listeners later on the main thread through
 * request_callback and onMainThread. The processor's own changes go the other way: its listener
 * callbacks queue them in outgoing, and process or flush hands them to the host as events. The
 * quiet flag, set by a Quiet guard while host or state values are told to the listeners, stops
 * those changes from being sent back to the host. activate must come before process gives audio,
 * and selectConfig is accepted only while inactive.
 */
#include "ClapPlugin.h"

#include "ClapPresets.h"
#include "ClapStateCheck.h"
#include "ClapStreams.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>

// The processor's factory, called once per instance by the constructor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace brackwindClap
{
namespace
{
// The layouts the processor accepts, as audio-ports-config offers them.
struct Layout
{
    // The config ID the host passes to select; here it also equals the entry's index in layouts.
    clap_id id;
    const char* name;
    // Used for both the input and the output port, so a layout never changes the channel count
    // between them.
    int channels;
    const char* portType;
};
// The order sets the index the host lists configs by: stereo is index 0 and mono index 1.
constexpr Layout layouts[] = { { 0, "Stereo", 2, CLAP_PORT_STEREO }, { 1, "Mono", 1, CLAP_PORT_MONO } };

// Marks the changes that reach the listeners while it lives as the host's own.
class Quiet
{
public:
    // While set, queueOutgoing drops every change, so listener callbacks that the guarded code
    // causes are not sent to the host. The destructor stores false rather than a saved value.
    explicit Quiet(std::atomic<bool>& flagToSet)
        : flag(flagToSet)
    {
        flag.store(true);
    }
    ~Quiet() { flag.store(false); }
    Quiet(const Quiet&) = delete;
    Quiet& operator=(const Quiet&) = delete;

private:
    std::atomic<bool>& flag;
};

// Looks up the entry for the instance's current channel count; portInfo refuses the port when this
// gives nullptr.
const Layout* layoutFor(int channels)
{
    for (const auto& layout : layouts)
        if (layout.channels == channels)
            return &layout;
    return nullptr;
}
} // namespace

// The lambdas fill the table in the struct's field order: count, get_info, get_value,
// value_to_text, text_to_value, flush. A null out-pointer gives false before Parameters is
// reached; count takes no thread check.
const clap_plugin_params_t Plugin::paramsExtension{
    [](const clap_plugin_t* p) -> std::uint32_t { return from(p).parameters.count(); },
    [](const clap_plugin_t* p, std::uint32_t index, clap_param_info_t* info)
    {
        jassert(from(p).onMainThreadCheck());
        return info != nullptr && from(p).parameters.info(index, *info);
    },
    [](const clap_plugin_t* p, clap_id id, double* value)
    {
        jassert(from(p).onMainThreadCheck());
        return value != nullptr && from(p).parameters.value(id, *value);
    },
    [](const clap_plugin_t* p, clap_id id, double value, char* display, std::uint32_t size)
    {
        jassert(from(p).onMainThreadCheck());
        return from(p).parameters.valueToText(id, value, display, size);
    },
    [](const clap_plugin_t* p, clap_id id, const char* display, double* value)
    {
        jassert(from(p).onMainThreadCheck());
        return value != nullptr && from(p).parameters.textToValue(id, display, *value);
    },
    [](const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out)
    { from(p).flush(in, out); },
};

const clap_plugin_state_t Plugin::stateExtension{
    [](const clap_plugin_t* p, const clap_ostream_t* stream) { return from(p).saveState(stream); },
    [](const clap_plugin_t* p, const clap_istream_t* stream) { return from(p).loadState(stream); },
};

// One port each way, whatever the direction flag says.
const clap_plugin_audio_ports_t Plugin::audioPortsExtension{
    [](const clap_plugin_t* p, bool) { return from(p).portCount(); },
    [](const clap_plugin_t* p, std::uint32_t index, bool isInput, clap_audio_port_info_t* info)
    { return from(p).portInfo(index, isInput, info); },
};

const clap_plugin_audio_ports_config_t Plugin::audioPortsConfigExtension{
    [](const clap_plugin_t*) -> std::uint32_t { return static_cast<std::uint32_t>(std::size(layouts)); },
    [](const clap_plugin_t*, std::uint32_t index, clap_audio_ports_config_t* config)
    {
        // The struct is zeroed first and strncpy copies at most size - 1 bytes, so the name stays
        // terminated even when cut.
        if (config == nullptr || index >= std::size(layouts))
            return false;
        const auto& layout = layouts[index];
        *config = {};
        config->id = layout.id;
        std::strncpy(config->name, layout.name, sizeof config->name - 1);
        config->input_port_count = 1;
        config->output_port_count = 1;
        config->has_main_input = true;
        config->main_input_channel_count = static_cast<std::uint32_t>(layout.channels);
        config->main_input_port_type = layout.portType;
        config->has_main_output = true;
        config->main_output_channel_count = static_cast<std::uint32_t>(layout.channels);
        config->main_output_port_type = layout.portType;
        return true;
    },
    [](const clap_plugin_t* p, clap_id configId) { return from(p).selectConfig(configId); },
};

const clap_plugin_latency_t Plugin::latencyExtension{
    [](const clap_plugin_t* p) -> std::uint32_t
    { return static_cast<std::uint32_t>(std::max(0, from(p).processor->getLatencySamples())); },
};

// A negative latency from the processor is reported as 0.
const clap_plugin_tail_t Plugin::tailExtension{
    [](const clap_plugin_t* p) -> std::uint32_t
    {
        // The processor's tail in seconds; an infinite one (the reverb can freeze) is
        // INT32_MAX, as the format spells infinity.
        const double seconds = from(p).processor->getTailLengthSeconds();
        // The max with 1.0 keeps a zero rate from reporting no tail. Example: 2.5 s at 48000 Hz
        // gives 120000 samples; an infinite tail gives INT32_MAX; a negative or NaN one gives 0,
        // since std::max(0.0, NaN) returns 0.0.
        const double samples = seconds * std::max(from(p).sampleRate, 1.0);
        return samples >= static_cast<double>(INT32_MAX) ? static_cast<std::uint32_t>(INT32_MAX)
                                                         : static_cast<std::uint32_t>(std::max(0.0, samples));
    },
};

const clap_plugin_timer_support_t Plugin::timerSupportExtension{
    [](const clap_plugin_t* p, clap_id timer)
    {
        // Without an event loop (init found that the host can't run one) the timer is ignored.
        if (auto& loop = from(p).eventLoop)
            loop->onTimer(timer);
    },
};

const clap_plugin_posix_fd_support_t Plugin::posixFdSupportExtension{
    [](const clap_plugin_t* p, int fd, clap_posix_fd_flags_t flags)
    {
        // Same as the timer: file descriptor events go to the loop only if init created one.
        if (auto& loop = from(p).eventLoop)
            loop->onFd(fd, flags);
    },
};

const clap_plugin_preset_load_t Plugin::presetLoadExtension{
    [](const clap_plugin_t* p, std::uint32_t kind, const char* location, const char* loadKey)
    { return from(p).loadPreset(kind, location, loadKey); },
};

// The gui extension's callbacks reach the instance's Gui through this.
Gui& guiOf(const clap_plugin_t* plugin)
{
    return Plugin::from(plugin).gui;
}

// parameters and gui both take *processor, which the factory creates in this same list.
Plugin::Plugin(const clap_host_t* clapHost)
    : host(clapHost)
    , processor(createPluginFilter())
    , parameters(*processor)
    , gui(clapHost, *processor)
{
    plugin.desc = &descriptor;
    plugin.plugin_data = this;
    // Captureless lambdas convert to the plain function pointers the struct holds; each one finds
    // the instance again through plugin_data.
    plugin.init = [](const clap_plugin_t* p) { return from(p).init(); };
    // Deleting the instance runs the destructor, which deactivates first if the host did not.
    plugin.destroy = [](const clap_plugin_t* p) { delete &from(p); };
    plugin.activate = [](const clap_plugin_t* p, double rate, std::uint32_t minFrames, std::uint32_t maxFrames)
    { return from(p).activate(rate, minFrames, maxFrames); };
    plugin.deactivate = [](const clap_plugin_t* p) { from(p).deactivate(); };
    plugin.start_processing = [](const clap_plugin_t* p)
    {
        jassert(from(p).onAudioThreadCheck());
        // Processing can start only after a successful activate.
        return from(p).active;
    };
    plugin.stop_processing = []([[maybe_unused]] const clap_plugin_t* p) { jassert(from(p).onAudioThreadCheck()); };
    plugin.reset = [](const clap_plugin_t* p) { from(p).reset(); };
    plugin.process = [](const clap_plugin_t* p, const clap_process_t* process)
    { return process == nullptr ? CLAP_PROCESS_ERROR : from(p).process(*process); };
    plugin.get_extension = [](const clap_plugin_t* p, const char* id) { return from(p).extension(id); };
    plugin.on_main_thread = [](const clap_plugin_t* p) { from(p).onMainThread(); };

    // From here on the processor's parameter changes and gestures reach the three listener
    // callbacks below, which queue them for the host.
    processor->addListener(this);
}

Plugin::~Plugin()
{
    // Releases the processor's resources before the listener is removed.
    if (active)
        deactivate();
    processor->removeListener(this);
}

bool Plugin::init()
{
    // Host extensions may be asked for from here on, not in the factory.
    if (host != nullptr && host->get_extension != nullptr)
    {
        // Each of these may be null; every use below checks for that first.
        threadCheck = static_cast<const clap_host_thread_check_t*>(host->get_extension(host, CLAP_EXT_THREAD_CHECK));
        hostParams = static_cast<const clap_host_params_t*>(host->get_extension(host, CLAP_EXT_PARAMS));
        hostPresetLoad = static_cast<const clap_host_preset_load_t*>(host->get_extension(host, CLAP_EXT_PRESET_LOAD));
        // A host that gives the extension only under its compat ID is asked again with that ID.
        if (hostPresetLoad == nullptr)
            hostPresetLoad =
                static_cast<const clap_host_preset_load_t*>(host->get_extension(host, CLAP_EXT_PRESET_LOAD_COMPAT));
    }
    jassert(onMainThreadCheck());
    // eventLoop stays empty when the host can't run one, and the timer and fd callbacks then do
    // nothing.
    if (HostEventLoop::hostCanRun(host))
        eventLoop.emplace(host);
    return true;
}

bool Plugin::onMainThreadCheck() const
{
    // With no thread-check extension, or no such function in it, the check passes; it is used only
    // in assertions.
    return threadCheck == nullptr || threadCheck->is_main_thread == nullptr || threadCheck->is_main_thread(host);
}

bool Plugin::onAudioThreadCheck() const
{
    return threadCheck == nullptr || threadCheck->is_audio_thread == nullptr || threadCheck->is_audio_thread(host);
}

bool Plugin::activate(double rate, std::uint32_t, std::uint32_t maxFrames)
{
    jassert(onMainThreadCheck());
    // A second activate without deactivate is refused, as is a zero, negative, infinite or NaN
    // rate.
    if (active || !std::isfinite(rate) || rate <= 0.0)
        return false;
    sampleRate = rate;
    // The minimum frame count is not used. A maximum of 0 becomes 1, and counts above INT_MAX are
    // cut to INT_MAX for the processor's int.
    maximumBlock = static_cast<int>(std::clamp<std::uint32_t>(maxFrames, 1, INT_MAX));
    processor->setRateAndBufferSizeDetails(sampleRate, maximumBlock);
    processor->prepareToPlay(sampleRate, maximumBlock);
    active = true;
    return true;
}

void Plugin::deactivate()
{
    jassert(onMainThreadCheck());
    // Deactivating an inactive instance does nothing, so the destructor and the host may both call
    // it.
    if (!active)
        return;
    processor->releaseResources();
    active = false;
}

void Plugin::reset()
{
    jassert(onAudioThreadCheck());
    // The processor prepared again at the rate it has: the reverb's memory is cleared in
    // place, with nothing allocated; the parameters keep their values.
    if (active)
        processor->prepareToPlay(sampleRate, maximumBlock);
}

// A plain string compare for each supported ID; an unknown or null ID gives nullptr, and both
// preset-load IDs share one table.
const void* Plugin::extension(const char* id) const
{
    if (id == nullptr)
        return nullptr;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
        return &paramsExtension;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0)
        return &stateExtension;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0)
        return &audioPortsExtension;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS_CONFIG) == 0)
        return &audioPortsConfigExtension;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0)
        return &latencyExtension;
    if (std::strcmp(id, CLAP_EXT_TAIL) == 0)
        return &tailExtension;
    if (std::strcmp(id, CLAP_EXT_GUI) == 0)
        return &guiExtension;
    if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0)
        return &timerSupportExtension;
    if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0)
        return &posixFdSupportExtension;
    if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 || std::strcmp(id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
        return &presetLoadExtension;
    return nullptr;
}

clap_process_status Plugin::process(const clap_process_t& block)
{
    jassert(onAudioThreadCheck());
    if (!active)
        return CLAP_PROCESS_ERROR;
    const std::uint32_t frames = block.frames_count;

    // The main buses, with every channel of the chosen layout present.
    float* const* outputs = nullptr;
    // A block of zero frames skips the buffer checks: outputs stays null, events are still
    // applied, and processRange is never called, since every event's time is clamped to 0.
    if (frames > 0)
    {
        if (block.audio_inputs == nullptr || block.audio_outputs == nullptr || block.audio_inputs_count < 1 ||
            block.audio_outputs_count < 1)
            return CLAP_PROCESS_ERROR;
        const auto& in = block.audio_inputs[0];
        const auto& out = block.audio_outputs[0];
        // The host may give more channels than the current layout uses; only the first channels
        // are processed, and the rest are zeroed below.
        if (in.data32 == nullptr || out.data32 == nullptr || in.channel_count < static_cast<std::uint32_t>(channels) ||
            out.channel_count < static_cast<std::uint32_t>(channels))
            return CLAP_PROCESS_ERROR;
        for (int channel = 0; channel < channels; ++channel)
            if (in.data32[channel] == nullptr || out.data32[channel] == nullptr)
                return CLAP_PROCESS_ERROR;
        // The processor works in place: the input goes to the output first, unless the
        // host processes in place already.
        for (int channel = 0; channel < channels; ++channel)
            if (in.data32[channel] != out.data32[channel])
                std::memmove(out.data32[channel], in.data32[channel], frames * sizeof(float));
        for (std::uint32_t channel = static_cast<std::uint32_t>(channels); channel < out.channel_count; ++channel)
            if (out.data32[channel] != nullptr)
                std::fill(out.data32[channel], out.data32[channel] + frames, 0.0f);
        // The output is written in full here, so no channel is marked constant.
        block.audio_outputs[0].constant_mask = 0;
        outputs = out.data32;
    }

    // Each event applies at its sample: the block is processed in pieces between them.
    // An event before the previous one's time (out of order) applies where processing
    // stands; one past the block's end applies after its last frame.
    std::uint32_t done = 0;
    const auto* events = block.in_events;
    const std::uint32_t count = events != nullptr && events->size != nullptr ? events->size(events) : 0;
    for (std::uint32_t i = 0; i < count; ++i)
    {
        const auto* header = events->get != nullptr ? events->get(events, i) : nullptr;
        if (header == nullptr)
            continue;
        // Example: with done at 64, an event timed 32 applies at 64 with no audio in between; in a
        // 512-frame block, one timed 600 applies at 512, after the last frame, and then the final
        // processRange is skipped.
        const std::uint32_t at = std::min(std::max(header->time, done), frames);
        if (at > done)
        {
            processRange(outputs, done, at);
            done = at;
        }
        applyEvent(*header);
    }
    if (done < frames)
        processRange(outputs, done, frames);

    // Hands over the editor's changes after the audio, then asks for the main-thread callback that
    // tells the listeners of the values this block's events set.
    sendOutgoing(block.out_events);
    if (parameters.anyPending())
        requestListenerUpdate();
    return CLAP_PROCESS_CONTINUE;
}

void Plugin::processRange(float* const* outputs, std::uint32_t start, std::uint32_t end) noexcept
{
    // Refers to the host's channels: nothing is allocated or copied.
    juce::AudioBuffer<float> buffer(outputs, channels, static_cast<int>(start), static_cast<int>(end - start));
    processor->processBlock(buffer, noMidi);
}

void Plugin::applyEvent(const clap_event_header_t& header) noexcept
{
    // Events from other spaces, of other types, or too small for a value event are skipped.
    if (header.space_id != CLAP_CORE_EVENT_SPACE_ID || header.type != CLAP_EVENT_PARAM_VALUE ||
        header.size < sizeof(clap_event_param_value_t))
        return;
    // The header is the event's first member, so the same address is the whole event once the size
    // check has passed.
    const auto& event = reinterpret_cast<const clap_event_param_value_t&>(header);
    parameters.setFromHost(event.param_id, event.value);
}

void Plugin::flush(const clap_input_events_t* in, const clap_output_events_t* out)
{
    // Every event applies at once, since flush has no audio to place them in.
    const std::uint32_t count = in != nullptr && in->size != nullptr ? in->size(in) : 0;
    for (std::uint32_t i = 0; i < count; ++i)
        if (const auto* header = in->get != nullptr ? in->get(in, i) : nullptr)
            applyEvent(*header);
    sendOutgoing(out);
    if (!parameters.anyPending())
        return;
    // Inactive, flush runs on the main thread: the listeners are told at once.
    if (active)
        requestListenerUpdate();
    else
    {
        jassert(onMainThreadCheck());
        const Quiet hostValues(quiet);
        parameters.notifyPending();
    }
}

void Plugin::requestListenerUpdate() noexcept
{
    // The exchange lets only the first caller ask, until onMainThread clears the flag, so many
    // blocks give one request.
    if (host != nullptr && host->request_callback != nullptr && !callbackRequested.exchange(true))
        host->request_callback(host);
}

void Plugin::onMainThread()
{
    jassert(onMainThreadCheck());
    // Cleared before the listeners are told, so a value the host sets meanwhile asks for another
    // callback.
    callbackRequested.store(false);
    const Quiet hostValues(quiet);
    parameters.notifyPending();
}

void Plugin::sendOutgoing(const clap_output_events_t* out) noexcept
{
    if (out == nullptr || out->try_push == nullptr)
        return;
    // When try_push fails, drain stops and that change stays in the queue with the later ones, to
    // be sent by the next process or flush.
    outgoing.drain(
        [&](const OutgoingChange& change)
        {
            const clap_id id = parameters.idAt(change.index);
            if (change.kind == OutgoingChange::Kind::value)
            {
                clap_event_param_value_t event{};
                // Events are stamped at sample 0 of the block.
                event.header = { sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
                event.param_id = id;
                // -1 in each of these means the change applies to all notes, ports, channels and
                // keys.
                event.note_id = -1;
                event.port_index = -1;
                event.channel = -1;
                event.key = -1;
                event.value = change.plain;
                return out->try_push(out, &event.header);
            }
            clap_event_param_gesture_t event{};
            event.header = { sizeof event, 0, CLAP_CORE_EVENT_SPACE_ID,
                             static_cast<std::uint16_t>(change.kind == OutgoingChange::Kind::gestureBegin
                                                            ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                            : CLAP_EVENT_PARAM_GESTURE_END),
                             0 };
            event.param_id = id;
            return out->try_push(out, &event.header);
        });
}

void Plugin::queueOutgoing(const OutgoingChange& change)
{
    // Changes caused by host values or a loaded state, and indexes out of range, are never sent
    // back; if the queue is full, push drops the change.
    if (quiet.load() || change.index < 0 || change.index >= static_cast<int>(parameters.count()))
        return;
    outgoing.push(change);
    // The host then calls process or flush, which hands the change over.
    if (hostParams != nullptr && hostParams->request_flush != nullptr)
        hostParams->request_flush(host);
}

// The value sent is read from the parameter as a plain value, not taken from the normalised float
// the callback gives.
void Plugin::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float)
{
    if (index >= 0 && index < static_cast<int>(parameters.count()))
        queueOutgoing({ OutgoingChange::Kind::value, index, parameters.plainAt(index) });
}

void Plugin::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    queueOutgoing({ OutgoingChange::Kind::gestureBegin, index, 0.0 });
}

void Plugin::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    queueOutgoing({ OutgoingChange::Kind::gestureEnd, index, 0.0 });
}

bool Plugin::saveState(const clap_ostream_t* stream)
{
    jassert(onMainThreadCheck());
    if (stream == nullptr)
        return false;
    // The listeners first, so that the saved tree holds every value the host set.
    {
        const Quiet hostValues(quiet);
        parameters.notifyPending();
    }
    juce::MemoryBlock blob;
    processor->getStateInformation(blob);
    return writeAll(*stream, blob.getData(), blob.getSize());
}

bool Plugin::loadState(const clap_istream_t* stream)
{
    jassert(onMainThreadCheck());
    juce::MemoryBlock bytes;
    // readAll is limited to maximumStateSize, so an oversized stream fails before the state is
    // applied.
    return stream != nullptr && readAll(*stream, bytes, maximumStateSize) && applyState(bytes);
}

bool Plugin::loadPreset(std::uint32_t kind, const char* location, const char* loadKey)
{
    // A preset is a state: it loads as the state extension loads one, processing or not.
    jassert(onMainThreadCheck());
    const auto preset = findPreset(kind, location, loadKey);
    if (preset.found() && applyState(preset.state))
    {
        if (hostPresetLoad != nullptr && hostPresetLoad->loaded != nullptr)
            hostPresetLoad->loaded(host, kind, location, loadKey);
        return true;
    }
    if (hostPresetLoad != nullptr && hostPresetLoad->on_error != nullptr)
        hostPresetLoad->on_error(host, kind, location, loadKey, preset.osError,
                                 preset.found() ? "the plug-in refused the preset's state" : preset.error.c_str());
    return false;
}

bool Plugin::applyState(const juce::MemoryBlock& bytes)
{
    // acceptedStateSize gives the number of bytes to pass to the processor, or nothing when the
    // state is refused, and nothing is changed then.
    const auto size = acceptedStateSize(bytes.getData(), bytes.getSize());
    if (!size.has_value())
        return false;
    {
        const Quiet loading(quiet);
        // Host values still waiting are told first, in the same quiet scope, so none of them is
        // left marked once the loaded state is set.
        parameters.notifyPending();
        processor->setStateInformation(bytes.getData(), *size);
    }
    // The host is told to read every value again, since the state changed them without any events.
    if (hostParams != nullptr && hostParams->rescan != nullptr)
        hostParams->rescan(host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

std::uint32_t Plugin::portCount() const
{
    return 1;
}

bool Plugin::portInfo(std::uint32_t index, bool isInput, clap_audio_port_info_t* info) const
{
    const auto* layout = layoutFor(channels);
    if (index != 0 || info == nullptr || layout == nullptr)
        return false;
    *info = {};
    info->id = 0;
    std::strncpy(info->name, isInput ? "Input" : "Output", sizeof info->name - 1);
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = static_cast<std::uint32_t>(layout->channels);
    info->port_type = layout->portType;
    info->in_place_pair = 0; // the input and output of the same ID share a buffer
    return true;
}

bool Plugin::selectConfig(clap_id configId)
{
    jassert(onMainThreadCheck());
    // The layout can change only while inactive; an unknown ID, or a layout the processor refuses,
    // leaves channels as it was.
    if (active)
        return false;
    for (const auto& layout : layouts)
    {
        if (layout.id != configId)
            continue;
        const auto set = layout.channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout buses;
        buses.inputBuses.add(set);
        buses.outputBuses.add(set);
        if (!processor->setBusesLayout(buses))
            return false;
        channels = layout.channels;
        return true;
    }
    return false;
}
} // namespace brackwindClap
