/*
 * Loads a VST3 module with dlopen and builds a Plugin from it: the first audio-effect component,
 * its processor, and, when it has one, its edit controller, which is initialised and connected
 * both ways, with each parameter's title, id and flags collected. A test calls load, then
 * activate, then process() with a ProcessData from StereoBlock::data, then deactivate. Parameter
 * changes reach process() through Changes: Changes::add fills a ValueQueue, and StereoBlock::data
 * sets the ProcessData's input changes to that Changes. Neither class keeps a reference count, so
 * a Changes must outlive every process() call that is given it.
 */
#pragma once

// A VST3 host's side of one plug-in, on the SDK's interfaces alone: the module loaded by
// path as hosts load it, its audio component with its processor and its edit controller
// (connected, as hosts connect them), the parameters found by title, and the parameter
// changes a host hands to process(). Shared by the tests' raw VST3 hosts.
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <dlfcn.h>

#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vst3Session
{
struct Point
{
    // Sample position of the point inside the block, counted from the block's first frame.
    Steinberg::int32 offset;
    // The parameter's value in VST3's normalised 0 to 1 range.
    Steinberg::Vst::ParamValue normalised;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// One parameter's points in a block. Lives as long as the host: no reference counting.
class ValueQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    Steinberg::Vst::ParamID id = 0;
    std::vector<Point> points;

    // Answers no interface for every id, FUnknown's included, so a plug-in can reach the queue
    // only through the IParamValueQueue pointer it is handed.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // Fixed counts: the owning Changes vector decides the queue's lifetime, and releasing it frees
    // nothing.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return static_cast<Steinberg::int32>(points.size()); }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                           Steinberg::Vst::ParamValue& value) override
    {
        // An out-of-range index returns kResultFalse and leaves offset and value as the caller had
        // them.
        if (index < 0 || index >= getPointCount())
            return Steinberg::kResultFalse;
        offset = points[static_cast<std::size_t>(index)].offset;
        value = points[static_cast<std::size_t>(index)].normalised;
        return Steinberg::kResultTrue;
    }
    // Refuses every write: the host fills points directly, and the plug-in only reads them.
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
    {
        return Steinberg::kResultFalse;
    }
};

// A block's changes: the first `used` queues.
class Changes final : public Steinberg::Vst::IParameterChanges
{
public:
    // Eight slots are made once and never added to, so references returned by add stay valid; a
    // ninth add in one block throws std::out_of_range from at().
    std::vector<ValueQueue> queues = std::vector<ValueQueue>(8);
    // Nothing here resets used; a test sets it back to 0 to start the next block's changes.
    Steinberg::int32 used = 0;

    ValueQueue& add(Steinberg::Vst::ParamID id)
    {
        // Reuses the slot's vector, so the points left from an earlier block must be cleared
        // before new ones are added.
        auto& queue = queues.at(static_cast<std::size_t>(used++));
        queue.id = id;
        queue.points.clear();
        return queue;
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::int32 PLUGIN_API getParameterCount() override { return used; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override
    {
        // Only the first used slots are visible; any other index gets null.
        return index >= 0 && index < used ? &queues[static_cast<std::size_t>(index)] : nullptr;
    }
    // Returns null for every request, so the plug-in cannot add parameter changes through this
    // object.
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID&,
                                                                  Steinberg::int32&) override
    {
        return nullptr;
    }
};
#pragma GCC diagnostic pop

template <typename Interface>
Interface* query(Steinberg::FUnknown* object, const Steinberg::TUID iid)
{
    void* result = nullptr;
    // Gives null for a null object and for any answer other than kResultOk.
    return object != nullptr && object->queryInterface(iid, &result) == Steinberg::kResultOk
               ? static_cast<Interface*>(result)
               : nullptr;
}

struct Plugin
{
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr; // none for a module without one
    struct Parameter
    {
        std::string title;
        Steinberg::Vst::ParamID id;
        Steinberg::int32 flags;
    };
    std::vector<Parameter> parameters;

    // Compares whole titles exactly; when two parameters share a title, the earlier one in the
    // controller's order wins.
    std::optional<Steinberg::Vst::ParamID> parameterId(const std::string& title) const
    {
        for (const auto& p : parameters)
            if (p.title == title)
                return p.id;
        return std::nullopt;
    }
    // The first parameter flagged kIsBypass, or none when no parameter carries the flag.
    std::optional<Steinberg::Vst::ParamID> bypassId() const
    {
        for (const auto& p : parameters)
            if ((p.flags & Steinberg::Vst::ParameterInfo::kIsBypass) != 0)
                return p.id;
        return std::nullopt;
    }
};

// Loads the module at path (the .so inside a .vst3 bundle): its first audio effect,
// initialised, with stereo buses, its controller connected. The module stays loaded.
// hostContext, if any, goes to the factory as a host hands it its context (on Linux, the
// host's run loop).
inline Plugin load(const char* path, Steinberg::FUnknown* hostContext = nullptr)
{
    using namespace Steinberg;
    // RTLD_NOW resolves every symbol when the module opens, so a missing one fails here with
    // dlerror's text instead of later during a call.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        throw std::runtime_error(dlerror());
    // ModuleEntry is called with the handle before the factory is used; a false return rejects the
    // module.
    const auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(module, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(module, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr || !entry(module))
        throw std::runtime_error(std::string(path) + " is not a VST3 module");

    Plugin plugin;
    IPluginFactory* factory = getFactory();
    // Only IPluginFactory3 accepts a host context, and the context is set before any instance is
    // created.
    if (auto* factory3 = query<IPluginFactory3>(factory, IPluginFactory3_iid); factory3 != nullptr && hostContext)
        factory3->setHostContext(hostContext);
    // Stops at the first class that yields a component; a failed createInstance leaves component
    // null, so the search goes on.
    for (int32 i = 0; factory != nullptr && i < factory->countClasses() && plugin.component == nullptr; ++i)
    {
        PClassInfo info;
        // Only the audio-effect category counts; controller classes in the same factory are
        // skipped.
        if (factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0)
            factory->createInstance(info.cid, Vst::IComponent_iid, reinterpret_cast<void**>(&plugin.component));
    }
    if (plugin.component == nullptr || plugin.component->initialize(nullptr) != kResultTrue)
        throw std::runtime_error(std::string(path) + " has no audio component");
    plugin.processor = query<Vst::IAudioProcessor>(plugin.component, Vst::IAudioProcessor_iid);
    if (plugin.processor == nullptr)
        throw std::runtime_error(std::string(path) + " has no audio processor");

    TUID controllerClass{};
    // All three steps must succeed; if any fails, controller ends null and parameters stays empty.
    if (plugin.component->getControllerClassId(controllerClass) == kResultTrue &&
        factory->createInstance(controllerClass, Vst::IEditController_iid,
                                reinterpret_cast<void**>(&plugin.controller)) == kResultOk &&
        plugin.controller->initialize(nullptr) == kResultTrue)
    {
        auto* componentPoint = query<Vst::IConnectionPoint>(plugin.component, Vst::IConnectionPoint_iid);
        auto* controllerPoint = query<Vst::IConnectionPoint>(plugin.controller, Vst::IConnectionPoint_iid);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            // Connected in both directions, so messages can go from component to controller and
            // back.
            componentPoint->connect(controllerPoint);
            controllerPoint->connect(componentPoint);
        }
        for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info{};
            plugin.controller->getParameterInfo(i, info);
            std::string title;
            // Each UTF-16 unit of the title is narrowed to one char, so only ASCII titles match
            // the strings tests pass to parameterId.
            for (const auto* c = info.title; *c != 0; ++c)
                title += static_cast<char>(*c);
            plugin.parameters.push_back({ title, info.id, info.flags });
        }
    }
    else
        plugin.controller = nullptr;

    // Asks for one stereo input and one stereo output bus, then turns on bus 0 on each side.
    Vst::SpeakerArrangement stereo = Vst::SpeakerArr::kStereo;
    plugin.processor->setBusArrangements(&stereo, 1, &stereo, 1);
    plugin.component->activateBus(Vst::kAudio, Vst::kInput, 0, true);
    plugin.component->activateBus(Vst::kAudio, Vst::kOutput, 0, true);
    return plugin;
}

inline void activate(const Plugin& plugin, double sampleRate, Steinberg::int32 maxBlock)
{
    using namespace Steinberg;
    // Fields in order: mode, sample size, largest block, rate; maxBlock is the most frames any
    // later process() may be given.
    Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, maxBlock, sampleRate };
    // setupProcessing must come before setActive and setProcessing.
    if (plugin.processor->setupProcessing(setup) != kResultTrue)
        throw std::runtime_error("setupProcessing refused");
    plugin.component->setActive(true);
    plugin.processor->setProcessing(true);
}

inline void deactivate(const Plugin& plugin)
{
    // Undoes activate in reverse order.
    plugin.processor->setProcessing(false);
    plugin.component->setActive(false);
}

// One stereo block in place of the host's buses: fills data for process().
struct StereoBlock
{
    // Each vector holds left then right back to back: with maxFrames 128, left is in[0..127] and
    // right starts at in[128]; the members are declared in the order this list needs, so in and
    // out exist before their pointers are taken.
    explicit StereoBlock(Steinberg::int32 maxFrames)
        : in(2 * static_cast<std::size_t>(maxFrames))
        , out(in.size())
        , inChannels{ in.data(), in.data() + maxFrames }
        , outChannels{ out.data(), out.data() + maxFrames }
    {
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inChannels;
        outBus.channelBuffers32 = outChannels;
    }
    // The bus structs point into this object's own vectors and arrays, so a copy would still point
    // at the original.
    StereoBlock(const StereoBlock&) = delete;
    StereoBlock& operator=(const StereoBlock&) = delete;

    // frames must not exceed the constructor's maxFrames; changes may be null when a block has no
    // parameter changes; output changes and events stay null from the zero initialisation.
    Steinberg::Vst::ProcessData data(Steinberg::int32 frames, Changes* changes)
    {
        Steinberg::Vst::ProcessData d{};
        d.processMode = Steinberg::Vst::kRealtime;
        d.symbolicSampleSize = Steinberg::Vst::kSample32;
        d.numSamples = frames;
        d.numInputs = d.numOutputs = 1;
        d.inputs = &inBus;
        d.outputs = &outBus;
        d.inputParameterChanges = changes;
        return d;
    }

    std::vector<float> in, out;
    float* inChannels[2];
    float* outChannels[2];
    Steinberg::Vst::AudioBusBuffers inBus{}, outBus{};
};
} // namespace vst3Session
