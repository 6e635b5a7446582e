#pragma once

// A CLAP host of the tests' own: loads a .clap module by path as hosts do (dlopen,
// clap_entry, the plug-in factory), and drives one instance through the calls a host
// makes: activation, blocks with parameter events, flush, state through streams of a
// given shape. It offers thread-check (the calling thread is the main thread; the
// plug-in's process, start/stop and reset run marked as the audio thread), params
// (rescan, clear, request_flush), preset-load (its reports kept) and request_callback,
// and counts what the plug-in asks for. On request it offers timer-support and posix-fd-support too, runs them in
// its event loop, and opens the plug-in's editor in an X11 window given by ID. Shared by
// the CLAP tests, the CLAP state fuzz target and the benchmark.
// The extensions Debian's CLAP headers lack, as the plug-in declares them.
#include "../../plugin/clap/ClapExtensions.h"

#include <clap/entry.h>
#include <clap/events.h>
#include <clap/ext/gui.h>
#include <clap/ext/params.h>
#include <clap/plugin-factory.h>
#include <clap/plugin.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace clapHost
{
using Bytes = std::vector<std::uint8_t>;

class Module
{
public:
    // The module at path, initialised; null with the reason in error.
    static std::unique_ptr<Module> load(const std::string& path, std::string& error);
    // The module at path, loaded on the first call and never unloaded; throws
    // std::runtime_error if it does not load.
    static Module& shared(const std::string& path);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const clap_plugin_entry_t& entry() const { return *pluginEntry; }
    const clap_plugin_factory_t& factory() const { return *pluginFactory; }
    // The factory's first descriptor.
    const clap_plugin_descriptor_t& descriptor() const;

private:
    Module() = default;
    void* handle = nullptr;
    const clap_plugin_entry_t* pluginEntry = nullptr;
    const clap_plugin_factory_t* pluginFactory = nullptr;
};

// How a host's stream moves the bytes: at most piece bytes per call (0: as many as
// asked for); once limit bytes lie before the position, a call returns -1 (fails) or,
// with ends set, 0 (the end of the data, or a stream that stops taking bytes).
struct StreamShape
{
    std::size_t piece = 0;
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    bool ends = false;
};

// A parameter event for a block: its sample, the parameter's ID and plain value.
struct ParamEvent
{
    std::uint32_t time;
    clap_id id;
    double value;
};

// The events of one call as the host's input list, built before the call.
class EventList
{
public:
    explicit EventList(const std::vector<ParamEvent>& events);
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;
    const clap_input_events_t* list() const { return &inputEvents; }

private:
    std::vector<clap_event_param_value_t> values;
    clap_input_events_t inputEvents{};
};

// What the plug-in told the host's preset-load extension of one preset.
struct PresetReport
{
    std::uint32_t kind;
    std::string location; // empty for none
    std::string loadKey;  // empty for none
    std::int32_t osError = 0;
    std::string message; // on_error's
};

// An event the plug-in handed to the host's output queue.
struct OutputEvent
{
    std::uint16_t type;
    clap_id id;
    double value;
};

// The host extensions that run a plug-in's event loop, offered on request.
struct Offers
{
    bool timerSupport = false;
    bool posixFdSupport = false;
};

class Instance
{
public:
    // An instance of the module's first plug-in, created and initialised.
    explicit Instance(Module& module, Offers offers = {});
    ~Instance();
    // Deactivates and destroys the plug-in; the host's records (registrations, counts,
    // events) stay for the test to read. Nothing else may be called afterwards.
    void destroy();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    const clap_plugin_t& plugin() const { return *clapPlugin; }
    template <typename Extension>
    const Extension* extension(const char* id) const
    {
        return static_cast<const Extension*>(clapPlugin->get_extension(clapPlugin, id));
    }
    const clap_plugin_params_t& params() const { return *paramsExtension; }

    // The ID of the parameter with this name; CLAP_INVALID_ID if there is none.
    clap_id paramId(const std::string& name) const;
    double paramValue(clap_id id) const;

    // activate, then start_processing (as the audio thread); false if either refuses.
    bool activate(double sampleRate, std::uint32_t maxFrames, std::uint32_t minFrames = 1);
    // stop_processing, then deactivate.
    void deactivate();
    bool isActive() const { return active; }
    // reset, as the audio thread.
    void reset();

    // One block: channels of frames each, processed in place (the same buffers in and
    // out) or from input into output; events are handed over as given (a host sorts
    // them; tests may not). Output events are appended to outputEvents.
    clap_process_status process(std::vector<std::vector<float>>& channels, const std::vector<ParamEvent>& events = {});
    clap_process_status process(const std::vector<std::vector<float>>& input, std::vector<std::vector<float>>& output,
                                const std::vector<ParamEvent>& events = {});
    // The process call with the host's structure as the caller built it.
    clap_process_status processRaw(const clap_process_t& process);

    // params.flush with these events (the main thread when inactive, as the format says).
    void flush(const std::vector<ParamEvent>& events);

    // Calls on_main_thread if the plug-in asked for it since the last call.
    void runMainThreadCallback();

    // The state through a stream of the given shape; the plug-in's result (false when
    // it has no state extension).
    bool save(Bytes& bytes, StreamShape shape = {}) const;
    bool load(const Bytes& bytes, StreamShape shape = {}) const;

    // preset-load.from_location, through the extension of that ID, as the main thread;
    // false when the plug-in has no such extension.
    bool loadPreset(std::uint32_t kind, const char* location, const char* loadKey,
                    const char* extensionId = CLAP_EXT_PRESET_LOAD) const;

    // The host's main loop for a while: the plug-in's descriptors that are readable
    // (on_fd) and its timers that are due (on_timer), its main-thread callback, and the
    // flush it asked for while inactive (the output events go to outputEvents).
    void runEventLoop(std::chrono::milliseconds duration);

    // What the plug-in asked of the host.
    int callbackRequests = 0;
    int flushRequests = 0;
    int valueRescans = 0;
    std::vector<OutputEvent> outputEvents;
    std::vector<PresetReport> presetErrors, presetsLoaded;

    // The host's event-loop extensions as the plug-in uses them.
    struct Timer
    {
        clap_id id;
        std::chrono::milliseconds period;
        std::chrono::steady_clock::time_point due;
    };
    const Offers offers;
    std::vector<Timer> timers;
    std::vector<int> fds; // registered for reading
    int fdCalls = 0, timerCalls = 0;
    // Calls of the event-loop extensions that broke the format's rules: off the main
    // thread, an unknown timer or descriptor, a descriptor registered twice; or that
    // this plug-in has no use for (modify_fd: it only reads).
    int misuses = 0;
    clap_id nextTimerId = 0;

private:
    int flushesDone = 0;
    clap_host_t host{};
    const clap_plugin_t* clapPlugin = nullptr;
    const clap_plugin_params_t* paramsExtension = nullptr;
    bool active = false;
};

// The plug-in's editor, embedded in the X11 window parent: created, parented and shown;
// destroyed when this goes. Throws std::runtime_error if a step is refused.
class Editor
{
public:
    Editor(Instance& instance, unsigned long parent);
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

private:
    const clap_plugin_t& plugin;
    const clap_plugin_gui_t* guiExtension = nullptr;
};
} // namespace clapHost
