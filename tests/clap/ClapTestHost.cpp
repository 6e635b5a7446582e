/*
 * Hosts a CLAP module for tests: a Module opens the library with dlopen, checks and initialises
 * its entry and finds a plug-in factory, and an Instance creates the factory's first plug-in with
 * a host whose extensions record what the plug-in asks for in the Instance's counters and lists.
 * Calls that CLAP reserves for the audio thread run inside an AudioCall, so the thread check tells
 * them apart from main-thread calls even when both come from one thread. runEventLoop plays the
 * main thread's loop, firing registered fds and timers, requested callbacks and flushes. State
 * save and load go through a Stream whose StreamShape can cut each call short or stop at a limit.
 */
#include "ClapTestHost.h"

#include <clap/ext/gui.h>
#include <clap/ext/state.h>
#include <clap/ext/thread-check.h>
#include <clap/ext/timer-support.h>

#include <dlfcn.h>
#include <poll.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

namespace clapHost
{
namespace
{
// The thread that made the first instance is the host's main thread; calls made as the
// audio thread are marked while they run.
std::thread::id mainThread;
// Thread-local, so an audio call on one thread does not make a concurrent main-thread call on
// another look like audio.
thread_local bool inAudioCall = false;

// Sets the flag for its scope only; a nested AudioCall would clear it early, since the destructor
// always writes false.
struct AudioCall
{
    AudioCall() { inAudioCall = true; }
    ~AudioCall() { inAudioCall = false; }
};

// host_data is set to the Instance in its constructor, so this is valid only while that Instance
// lives.
Instance& owner(const clap_host_t* host)
{
    return *static_cast<Instance*>(host->host_data);
}

// False inside an audio call even on the main thread, since activate, reset and processRaw run
// their audio calls from whichever thread calls them.
bool onMainThread()
{
    return !inAudioCall && std::this_thread::get_id() == mainThread;
}

const clap_host_thread_check_t threadCheck{
    [](const clap_host_t*) { return onMainThread(); },
    [](const clap_host_t*) { return inAudioCall; },
};

// A rescan is counted only with the values flag; clear requests are ignored, and flush requests
// are counted here and answered by runEventLoop.
const clap_host_params_t hostParams{
    [](const clap_host_t* host, clap_param_rescan_flags flags)
    {
        if ((flags & CLAP_PARAM_RESCAN_VALUES) != 0)
            ++owner(host).valueRescans;
    },
    [](const clap_host_t*, clap_id, clap_param_clear_flags) {},
    [](const clap_host_t* host) { ++owner(host).flushRequests; },
};

std::string text(const char* maybe)
{
    return maybe == nullptr ? std::string() : std::string(maybe);
}

// Both callbacks append a record; null location, key or message strings become empty strings.
const clap_host_preset_load_t presetLoad{
    [](const clap_host_t* host, std::uint32_t kind, const char* location, const char* key, std::int32_t osError,
       const char* message) {
        owner(host).presetErrors.push_back({ kind, text(location), text(key), osError, text(message) });
    },
    [](const clap_host_t* host, std::uint32_t kind, const char* location, const char* key) {
        owner(host).presetsLoaded.push_back({ kind, text(location), text(key), 0, {} });
    },
};

// Registration off the main thread or with no id slot counts as a misuse; ids come from
// nextTimerId in increasing order, and a period of 0 is raised to 1 ms, so the first firing is one
// period after registration.
const clap_host_timer_support_t timerSupport{
    [](const clap_host_t* host, std::uint32_t periodMs, clap_id* id)
    {
        auto& instance = owner(host);
        if (!onMainThread() || id == nullptr)
        {
            ++instance.misuses;
            return false;
        }
        *id = instance.nextTimerId++;
        const std::chrono::milliseconds period(std::max<std::uint32_t>(periodMs, 1));
        instance.timers.push_back({ *id, period, std::chrono::steady_clock::now() + period });
        return true;
    },
    [](const clap_host_t* host, clap_id id)
    {
        // Unregistering an unknown id, including one already removed, counts as a misuse and
        // returns false.
        auto& instance = owner(host);
        auto& timers = instance.timers;
        const auto found = std::find_if(timers.begin(), timers.end(), [id](const auto& t) { return t.id == id; });
        if (!onMainThread() || found == timers.end())
        {
            ++instance.misuses;
            return false;
        }
        timers.erase(found);
        return true;
    },
};

const clap_host_posix_fd_support_t posixFdSupport{
    [](const clap_host_t* host, int fd, clap_posix_fd_flags_t flags)
    {
        // Only a non-negative fd, registered once, for reading alone and from the main thread is
        // accepted; any other flags, such as read with write, are refused as misuse.
        auto& instance = owner(host);
        auto& fds = instance.fds;
        if (!onMainThread() || fd < 0 || flags != CLAP_POSIX_FD_READ ||
            std::find(fds.begin(), fds.end(), fd) != fds.end())
        {
            ++instance.misuses;
            return false;
        }
        fds.push_back(fd);
        return true;
    },
    [](const clap_host_t* host, int, clap_posix_fd_flags_t)
    {
        // The plug-in only ever reads.
        ++owner(host).misuses;
        return false;
    },
    [](const clap_host_t* host, int fd)
    {
        // The fd must have been registered; unregistering twice counts as a misuse the second
        // time.
        auto& instance = owner(host);
        auto& fds = instance.fds;
        const auto found = std::find(fds.begin(), fds.end(), fd);
        if (!onMainThread() || found == fds.end())
        {
            ++instance.misuses;
            return false;
        }
        fds.erase(found);
        return true;
    },
};

// Collects parameter values and gesture begins and ends into the Instance's outputEvents; other
// core events are accepted and dropped, and events of another space are refused.
clap_output_events_t outputList(Instance& instance)
{
    clap_output_events_t list{};
    list.ctx = &instance;
    list.try_push = [](const clap_output_events_t* l, const clap_event_header_t* header)
    {
        auto& events = static_cast<Instance*>(l->ctx)->outputEvents;
        if (header->space_id != CLAP_CORE_EVENT_SPACE_ID)
            return false;
        if (header->type == CLAP_EVENT_PARAM_VALUE)
        {
            const auto* event = reinterpret_cast<const clap_event_param_value_t*>(header);
            events.push_back({ header->type, event->param_id, event->value });
        }
        else if (header->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || header->type == CLAP_EVENT_PARAM_GESTURE_END)
            events.push_back(
                { header->type, reinterpret_cast<const clap_event_param_gesture_t*>(header)->param_id, 0 });
        return true;
    };
    return list;
}

// Replays a byte stream whose shape sets the total bytes that may move (limit), the most per call
// (piece, 0 for no cap) and whether reaching the limit reads as end (0) or error (-1).
struct Stream
{
    StreamShape shape;
    Bytes bytes;
    std::size_t position = 0;

    // How many of size bytes one call moves; -1 or 0 once the limit is reached.
    std::int64_t movable(std::uint64_t size) const
    {
        // Example: limit 10, piece 4, position 8, size 100 gives min(100, 2) = 2, under the piece
        // of 4, so 2; at position 10 the next call gets 0 or -1.
        if (position >= shape.limit)
            return shape.ends ? 0 : -1;
        auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size, shape.limit - position));
        if (shape.piece > 0)
            count = std::min(count, shape.piece);
        return static_cast<std::int64_t>(count);
    }
};
} // namespace

// Builds owned parameter-value events with note id, port, channel and key all -1 and no flags; the
// callbacks read through ctx, which points at this object, so the list stays usable only while the
// object stays where it is.
EventList::EventList(const std::vector<ParamEvent>& events)
{
    for (const auto& e : events)
    {
        clap_event_param_value_t event{};
        event.header = { sizeof event, e.time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0 };
        event.param_id = e.id;
        event.note_id = -1;
        event.port_index = -1;
        event.channel = -1;
        event.key = -1;
        event.value = e.value;
        values.push_back(event);
    }
    inputEvents.ctx = this;
    inputEvents.size = [](const clap_input_events_t* l)
    { return static_cast<std::uint32_t>(static_cast<const EventList*>(l->ctx)->values.size()); };
    inputEvents.get = [](const clap_input_events_t* l, std::uint32_t index) -> const clap_event_header_t*
    {
        const auto& all = static_cast<const EventList*>(l->ctx)->values;
        // An index past the end yields null rather than reading outside the vector.
        return index < all.size() ? &all[index].header : nullptr;
    };
}

Module& Module::shared(const std::string& path)
{
    // Never unloaded, as a host keeps a module while a project is open: the module's own
    // statics may be gone before the map's at exit, and deinit would run on them. The map
    // itself stays too, so that a leak checker sees the modules still held.
    static auto& loaded = *new std::map<std::string, Module*>;
    // operator[] inserts a null entry first; if loading throws, the entry stays null, so a later
    // call for the same path tries again.
    auto& module = loaded[path];
    if (module == nullptr)
    {
        std::string error;
        module = load(path, error).release();
        if (module == nullptr)
            throw std::runtime_error(error);
    }
    return *module;
}

std::unique_ptr<Module> Module::load(const std::string& path, std::string& error)
{
    std::unique_ptr<Module> module(new Module);
    // RTLD_NOW resolves every symbol at once, so a missing symbol fails here rather than in a
    // later call.
    module->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module->handle == nullptr)
    {
        error = dlerror();
        return nullptr;
    }
    module->pluginEntry = static_cast<const clap_plugin_entry_t*>(dlsym(module->handle, "clap_entry"));
    if (module->pluginEntry == nullptr || !clap_version_is_compatible(module->pluginEntry->clap_version) ||
        !module->pluginEntry->init(path.c_str()))
    {
        error = path + " has no usable clap_entry";
        // Cleared so the destructor does not call deinit for an entry whose init failed or was
        // never called; the handle is still closed there.
        module->pluginEntry = nullptr;
        return nullptr;
    }
    module->pluginFactory =
        static_cast<const clap_plugin_factory_t*>(module->pluginEntry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    // Here the entry stays set, so the destructor deinitialises the entry that did init before
    // closing the library.
    if (module->pluginFactory == nullptr || module->pluginFactory->get_plugin_count(module->pluginFactory) == 0)
    {
        error = path + " has no plug-in factory, or no plug-in";
        return nullptr;
    }
    return module;
}

Module::~Module()
{
    if (pluginEntry != nullptr)
        pluginEntry->deinit();
    if (handle != nullptr)
        dlclose(handle);
}

const clap_plugin_descriptor_t& Module::descriptor() const
{
    // Always the factory's first plug-in; load has made sure the count is at least one.
    return *pluginFactory->get_plugin_descriptor(pluginFactory, 0);
}

Instance::Instance(Module& module, Offers hostOffers)
    : offers(hostOffers)
{
    // Only the first Instance records the thread, so every later Instance shares that main thread.
    if (mainThread == std::thread::id{})
        mainThread = std::this_thread::get_id();
    host.clap_version = CLAP_VERSION;
    host.host_data = this;
    host.name = "brackwind-clap-test-host";
    host.vendor = "zil";
    host.url = "";
    host.version = "1";
    // Timer and fd support are offered only when the Instance's offers allow it, so a test can see
    // how the plug-in copes without them.
    host.get_extension = [](const clap_host_t* h, const char* id) -> const void*
    {
        if (std::strcmp(id, CLAP_EXT_THREAD_CHECK) == 0)
            return &threadCheck;
        if (std::strcmp(id, CLAP_EXT_PARAMS) == 0)
            return &hostParams;
        if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0)
            return &presetLoad;
        if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0 && owner(h).offers.timerSupport)
            return &timerSupport;
        if (std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0 && owner(h).offers.posixFdSupport)
            return &posixFdSupport;
        return nullptr;
    };
    host.request_restart = [](const clap_host_t*) {};
    host.request_process = [](const clap_host_t*) {};
    host.request_callback = [](const clap_host_t* h) { ++owner(h).callbackRequests; };

    clapPlugin = module.factory().create_plugin(&module.factory(), &host, module.descriptor().id);
    if (clapPlugin == nullptr || !clapPlugin->init(clapPlugin))
        throw std::runtime_error("the plug-in could not be created");
    paramsExtension = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (paramsExtension == nullptr)
        throw std::runtime_error("the plug-in has no params extension");
}

Instance::~Instance()
{
    destroy();
}

// Safe to call twice: the null plug-in pointer marks it done, and the destructor calls it again.
void Instance::destroy()
{
    if (clapPlugin == nullptr)
        return;
    deactivate();
    clapPlugin->destroy(clapPlugin);
    clapPlugin = nullptr;
}

clap_id Instance::paramId(const std::string& name) const
{
    // A linear scan matching the parameter's display name exactly; a name not found gives
    // CLAP_INVALID_ID.
    for (std::uint32_t i = 0; i < params().count(clapPlugin); ++i)
    {
        clap_param_info_t info{};
        if (params().get_info(clapPlugin, i, &info) && name == info.name)
            return info.id;
    }
    return CLAP_INVALID_ID;
}

double Instance::paramValue(clap_id id) const
{
    // NaN stays the result if get_value fails without writing a value.
    double value = std::numeric_limits<double>::quiet_NaN();
    params().get_value(clapPlugin, id, &value);
    return value;
}

bool Instance::activate(double sampleRate, std::uint32_t maxFrames, std::uint32_t minFrames)
{
    // CLAP takes the minimum frame count before the maximum, the reverse of this method's
    // parameters.
    if (!clapPlugin->activate(clapPlugin, sampleRate, minFrames, maxFrames))
        return false;
    // Marked active before start_processing, so even if starting fails, deactivate still stops
    // processing and deactivates.
    active = true;
    const AudioCall audio;
    return clapPlugin->start_processing(clapPlugin);
}

void Instance::deactivate()
{
    if (!active)
        return;
    {
        // stop_processing belongs to the audio thread and deactivate to the main thread, so only
        // the first is marked.
        const AudioCall audio;
        clapPlugin->stop_processing(clapPlugin);
    }
    clapPlugin->deactivate(clapPlugin);
    active = false;
}

void Instance::reset()
{
    const AudioCall audio;
    clapPlugin->reset(clapPlugin);
}

clap_process_status Instance::process(std::vector<std::vector<float>>& channels, const std::vector<ParamEvent>& events)
{
    // Processes in place: the same channels serve as input and output.
    return process(channels, channels, events);
}

clap_process_status Instance::process(const std::vector<std::vector<float>>& input,
                                      std::vector<std::vector<float>>& output, const std::vector<ParamEvent>& events)
{
    std::vector<float*> in, out;
    for (const auto& channel : input)
        in.push_back(const_cast<float*>(channel.data()));
    for (auto& channel : output)
        out.push_back(channel.data());
    clap_audio_buffer_t inBuffer{ in.data(), nullptr, static_cast<std::uint32_t>(in.size()), 0, 0 };
    clap_audio_buffer_t outBuffer{ out.data(), nullptr, static_cast<std::uint32_t>(out.size()), 0, 0 };
    const EventList inEvents(events);
    const auto outEvents = outputList(*this);

    clap_process_t block{};
    block.steady_time = -1;
    // Frame count comes from the first output channel, or 0 with no channels; the pointer arrays
    // and both event lists live only for this call.
    block.frames_count = output.empty() ? 0 : static_cast<std::uint32_t>(output[0].size());
    block.audio_inputs = &inBuffer;
    block.audio_outputs = &outBuffer;
    block.audio_inputs_count = 1;
    block.audio_outputs_count = 1;
    block.in_events = inEvents.list();
    block.out_events = &outEvents;
    return processRaw(block);
}

clap_process_status Instance::processRaw(const clap_process_t& process)
{
    const AudioCall audio;
    return clapPlugin->process(clapPlugin, &process);
}

void Instance::flush(const std::vector<ParamEvent>& events)
{
    const EventList inEvents(events);
    const auto outEvents = outputList(*this);
    // CLAP makes flush an audio-thread call while active and a main-thread call otherwise, so only
    // the first branch is marked.
    if (active)
    {
        const AudioCall audio;
        params().flush(clapPlugin, inEvents.list(), &outEvents);
    }
    else
        params().flush(clapPlugin, inEvents.list(), &outEvents);
}

void Instance::runMainThreadCallback()
{
    if (callbackRequests == 0)
        return;
    // Cleared before the call, so a request the plug-in makes inside on_main_thread waits for the
    // next run; several earlier requests become one call.
    callbackRequests = 0;
    clapPlugin->on_main_thread(clapPlugin);
}

// A do-while loop, so it runs at least one pass even for a zero duration, with poll waiting up to
// 1 ms each pass.
void Instance::runEventLoop(std::chrono::milliseconds duration)
{
    using Clock = std::chrono::steady_clock;
    const auto* fdExtension = extension<clap_plugin_posix_fd_support_t>(CLAP_EXT_POSIX_FD_SUPPORT);
    const auto* timerExtension = extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
    const auto end = Clock::now() + duration;
    do
    {
        std::vector<pollfd> ready;
        for (const int fd : fds)
            ready.push_back({ fd, POLLIN, 0 });
        ::poll(ready.data(), ready.size(), 1);
        for (const auto& fd : ready) // a call may change fds: the copy is walked
            if ((fd.revents & POLLIN) != 0 && fdExtension != nullptr &&
                std::find(fds.begin(), fds.end(), fd.fd) != fds.end())
            {
                ++fdCalls;
                fdExtension->on_fd(clapPlugin, fd.fd, CLAP_POSIX_FD_READ);
            }
        const auto registered = timers; // a call may change timers too
        for (const auto& timer : registered)
        {
            const auto kept =
                std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.id == timer.id; });
            if (timerExtension == nullptr || kept == timers.end() || Clock::now() < kept->due)
                continue;
            // The next due time counts from now, not from the missed one, so a late timer fires
            // once rather than catching up.
            kept->due = Clock::now() + kept->period;
            ++timerCalls;
            timerExtension->on_timer(clapPlugin, timer.id);
        }
        runMainThreadCallback();
        // A requested flush is answered with an empty flush only while inactive, and any number of
        // requests since the last one become one flush.
        if (flushesDone < flushRequests && !active)
        {
            flushesDone = flushRequests;
            flush({});
        }
    } while (Clock::now() < end);
}

Editor::Editor(Instance& instance, unsigned long parent)
    : plugin(instance.plugin())
    , guiExtension(instance.extension<clap_plugin_gui_t>(CLAP_EXT_GUI))
{
    // Only an embedded, non-floating X11 editor is tried.
    if (guiExtension == nullptr || !guiExtension->create(&plugin, CLAP_WINDOW_API_X11, false))
        throw std::runtime_error("the plug-in has no embedded X11 editor");
    clap_window_t window{};
    window.api = CLAP_WINDOW_API_X11;
    window.x11 = parent;
    if (!guiExtension->set_parent(&plugin, &window) || !guiExtension->show(&plugin))
    {
        // Destroyed here because a constructor that throws never reaches the destructor.
        guiExtension->destroy(&plugin);
        throw std::runtime_error("the editor does not embed in the host's window");
    }
}

Editor::~Editor()
{
    guiExtension->destroy(&plugin);
}

bool Instance::save(Bytes& bytes, StreamShape shape) const
{
    const auto* state = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    if (state == nullptr)
        return false;
    Stream stream{ shape, {}, 0 };
    clap_ostream_t out{ &stream,
                        [](const clap_ostream_t* s, const void* buffer, std::uint64_t size) -> std::int64_t
                        {
                            auto& st = *static_cast<Stream*>(s->ctx);
                            const auto count = st.movable(size);
                            if (count <= 0)
                                return count;
                            const auto* p = static_cast<const std::uint8_t*>(buffer);
                            st.bytes.insert(st.bytes.end(), p, p + count);
                            st.position += static_cast<std::size_t>(count);
                            return count;
                        } };
    const bool result = state->save(clapPlugin, &out);
    // The bytes written so far replace the caller's bytes even when save fails, so a cut stream's
    // partial output can be inspected.
    bytes = std::move(stream.bytes);
    return result;
}

bool Instance::load(const Bytes& bytes, StreamShape shape) const
{
    const auto* state = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    if (state == nullptr)
        return false;
    Stream stream{ shape, bytes, 0 };
    clap_istream_t in{ &stream,
                       [](const clap_istream_t* s, void* buffer, std::uint64_t size) -> std::int64_t
                       {
                           auto& st = *static_cast<Stream*>(s->ctx);
                           const auto available = static_cast<std::uint64_t>(st.bytes.size() - st.position);
                           // Capped at the bytes still unread, so at the end of the data movable
                           // gets 0 and reports end of stream, even if the limit is not yet
                           // reached.
                           auto count = st.movable(std::min(size, available));
                           if (count <= 0)
                               return count;
                           std::memcpy(buffer, st.bytes.data() + st.position, static_cast<std::size_t>(count));
                           st.position += static_cast<std::size_t>(count);
                           return count;
                       } };
    return state->load(clapPlugin, &in);
}

bool Instance::loadPreset(std::uint32_t kind, const char* location, const char* loadKey, const char* extensionId) const
{
    const auto* presets = extension<clap_plugin_preset_load_t>(extensionId);
    // False when the plug-in does not offer the named extension, as well as when loading fails.
    return presets != nullptr && presets->from_location(clapPlugin, kind, location, loadKey);
}
} // namespace clapHost
