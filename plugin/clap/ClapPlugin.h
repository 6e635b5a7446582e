#pragma once

// One instance of the plug-in for a CLAP host: the shared BrackwindAudioProcessor behind
// the CLAP calls. Owns no DSP and no parameter logic: it maps the host's lifecycle,
// buffers, events and streams onto the processor, as the framework's wrappers do for
// the other formats.
#include "ClapEventLoop.h"
#include "ClapGui.h"
#include "ClapOutgoing.h"
#include "ClapParameters.h"

#include "ClapExtensions.h"

#include <clap/ext/audio-ports.h>
#include <clap/ext/latency.h>
#include <clap/ext/params.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/plugin.h>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <optional>

namespace brackwindClap
{
extern const clap_plugin_descriptor_t descriptor;

class Plugin final : private juce::AudioProcessorListener
{
public:
    // [main-thread] The message manager is created on the calling thread (the host's
    // main thread) if the module has none yet, then the processor.
    explicit Plugin(const clap_host_t* host);
    ~Plugin() override;

    const clap_plugin_t* clapPlugin() const noexcept { return &plugin; }

private:
    friend Gui& guiOf(const clap_plugin_t* plugin);
    static Plugin& from(const clap_plugin_t* plugin) { return *static_cast<Plugin*>(plugin->plugin_data); }

    static const clap_plugin_params_t paramsExtension;
    static const clap_plugin_state_t stateExtension;
    static const clap_plugin_audio_ports_t audioPortsExtension;
    static const clap_plugin_audio_ports_config_t audioPortsConfigExtension;
    static const clap_plugin_latency_t latencyExtension;
    static const clap_plugin_tail_t tailExtension;
    static const clap_plugin_timer_support_t timerSupportExtension;
    static const clap_plugin_posix_fd_support_t posixFdSupportExtension;
    static const clap_plugin_preset_load_t presetLoadExtension;

    // clap_plugin
    bool init();
    bool activate(double sampleRate, std::uint32_t minFrames, std::uint32_t maxFrames);
    void deactivate();
    void reset();
    clap_process_status process(const clap_process_t& process);
    const void* extension(const char* id) const;
    void onMainThread();

    // Extensions: params, state, preset-load, audio ports and their configurations.
    void flush(const clap_input_events_t* in, const clap_output_events_t* out);
    bool saveState(const clap_ostream_t* stream);
    bool loadState(const clap_istream_t* stream);
    bool loadPreset(std::uint32_t kind, const char* location, const char* loadKey);
    // A state (or VST3 component state) to the processor, if it takes it; the host is told.
    bool applyState(const juce::MemoryBlock& bytes);
    std::uint32_t portCount() const;
    bool portInfo(std::uint32_t index, bool isInput, clap_audio_port_info_t* info) const;
    bool selectConfig(clap_id configId);

    // A host's event: a parameter's value is set, anything else is ignored.
    void applyEvent(const clap_event_header_t& header) noexcept;
    // Processes frames [start, end) of the host's output buffers in place.
    void processRange(float* const* channels, std::uint32_t start, std::uint32_t end) noexcept;
    // The plug-in's own changes, handed to the host's output queue.
    void sendOutgoing(const clap_output_events_t* out) noexcept;
    // Values the host set reach their listeners on the main thread.
    void requestListenerUpdate() noexcept;

    bool onMainThreadCheck() const;
    bool onAudioThreadCheck() const;

    // juce::AudioProcessorListener: the plug-in's own changes (its editor's).
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override;
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override;
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void queueOutgoing(const OutgoingChange& change);

    const clap_host_t* const host;
    const clap_host_thread_check_t* threadCheck = nullptr;
    const struct clap_host_params* hostParams = nullptr;
    const clap_host_preset_load_t* hostPresetLoad = nullptr;
    clap_plugin_t plugin;

    const juce::ScopedJuceInitialiser_GUI framework; // before the processor, gone after it
    const std::unique_ptr<juce::AudioProcessor> processor;
    Parameters parameters;
    OutgoingChanges outgoing;
    juce::MidiBuffer noMidi;
    // The framework's messages and timers (the parameter tree's among them), run on the
    // host's main thread from init on, with or without the editor; none if the host
    // offers no way to run them.
    std::optional<HostEventLoop> eventLoop;
    Gui gui; // after the processor and the loop: its editor goes first

    double sampleRate = 0.0;
    int maximumBlock = 0;
    int channels = 2; // the layout the host chose: 2 stereo, 1 mono
    bool active = false;
    // Set while the main thread hands the host's values or a loaded state to the
    // processor: the changes that come back through the listener are not the plug-in's.
    std::atomic<bool> quiet{ false };
    std::atomic<bool> callbackRequested{ false };
};
} // namespace brackwindClap
