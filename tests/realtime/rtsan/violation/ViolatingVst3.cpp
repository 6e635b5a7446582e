// A test-only VST3 module that breaks the real-time rules on purpose: its process()
// allocates and takes a lock, as a careless plug-in would. The RealtimeSanitizer host must
// report it, or the real-time check proves nothing. One audio effect, stereo in and out,
// a copy; no controller, no parameters, an empty state.
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

using namespace Steinberg;

namespace
{
// Provides a VST3 module with one audio-effect class. A host reaches it through GetPluginFactory:
// the static Factory lists the class under effectClass, and createInstance builds an Effect, hands
// out the requested interface and drops its own reference. Effect is component and processor in
// one object with a single reference count. It accepts every setup call, reports one audio bus per
// direction with a stereo arrangement, supports 32-bit samples only and names no controller class.
// Its process locks a per-instance mutex and allocates a scratch buffer on every call, copying two
// channels from input bus 0 to output bus 0.
const TUID effectClass = INLINE_UID(0x7a696c00, 0x72747631, 0x76696f6c, 0x61746573);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// One object implements both interfaces. queryInterface casts to the matching base so that each
// handed-out pointer has that base's vtable. When the count reaches zero, release deletes through
// the concrete type.
class Effect final : public Vst::IComponent, public Vst::IAudioProcessor
{
public:
    // Only the processor query gets the IAudioProcessor base. IComponent, IPluginBase and FUnknown
    // all map to the IComponent base, so every query for a base interface yields the same pointer.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, Vst::IAudioProcessor_iid))
            *obj = static_cast<Vst::IAudioProcessor*>(this);
        else if (FUnknownPrivate::iidEqual(iid, Vst::IComponent_iid) ||
                 FUnknownPrivate::iidEqual(iid, IPluginBase_iid) || FUnknownPrivate::iidEqual(iid, FUnknown_iid))
            *obj = static_cast<Vst::IComponent*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        // Each successful query adds a reference that the caller owns and must release.
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return ++references; }
    // The count starts at 1 for the creator. Each release decrements it, and the object is deleted
    // on the release that brings it to 0.
    uint32 PLUGIN_API release() override
    {
        const auto left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    tresult PLUGIN_API initialize(FUnknown*) override { return kResultTrue; }
    tresult PLUGIN_API terminate() override { return kResultTrue; }
    // With no controller class id, a host has only the component and processor to work with.
    tresult PLUGIN_API getControllerClassId(TUID) override { return kNotImplemented; }
    tresult PLUGIN_API setIoMode(Vst::IoMode) override { return kResultTrue; }
    int32 PLUGIN_API getBusCount(Vst::MediaType type, Vst::BusDirection) override
    {
        // Direction is ignored: one audio bus in and one out, and no event buses.
        return type == Vst::kAudio ? 1 : 0;
    }
    tresult PLUGIN_API getBusInfo(Vst::MediaType, Vst::BusDirection, int32, Vst::BusInfo&) override
    {
        return kResultFalse;
    }
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus(Vst::MediaType, Vst::BusDirection, int32, TBool) override { return kResultTrue; }
    tresult PLUGIN_API setActive(TBool) override { return kResultTrue; }
    tresult PLUGIN_API setState(IBStream*) override { return kResultTrue; }
    tresult PLUGIN_API getState(IBStream*) override { return kResultTrue; }

    tresult PLUGIN_API setBusArrangements(Vst::SpeakerArrangement*, int32, Vst::SpeakerArrangement*, int32) override
    {
        return kResultTrue;
    }
    tresult PLUGIN_API getBusArrangement(Vst::BusDirection, int32, Vst::SpeakerArrangement& arrangement) override
    {
        arrangement = 3; // left and right
        return kResultTrue;
    }
    tresult PLUGIN_API canProcessSampleSize(int32 size) override
    {
        // process reads only channelBuffers32, so 64-bit processing is refused.
        return size == Vst::kSample32 ? kResultTrue : kResultFalse;
    }
    uint32 PLUGIN_API getLatencySamples() override { return 0; }
    tresult PLUGIN_API setupProcessing(Vst::ProcessSetup&) override { return kResultTrue; }
    tresult PLUGIN_API setProcessing(TBool) override { return kResultTrue; }
    uint32 PLUGIN_API getTailSamples() override { return 0; }

    tresult PLUGIN_API process(Vst::ProcessData& data) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto scratch = std::make_unique<float[]>(static_cast<std::size_t>(data.numSamples));
        // With zero input or output buses the loop copies nothing, yet the lock and the allocation
        // above still happen on that call.
        for (int channel = 0; channel < 2 && data.numInputs > 0 && data.numOutputs > 0; ++channel)
        {
            const float* in = data.inputs[0].channelBuffers32[channel];
            std::copy(in, in + data.numSamples, scratch.get());
            std::copy(scratch.get(), scratch.get() + data.numSamples, data.outputs[0].channelBuffers32[channel]);
        }
        return kResultTrue;
    }

private:
    uint32 references = 1;
    std::mutex mutex;
};

class Factory final : public IPluginFactory
{
public:
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(iid, IPluginFactory_iid) || FUnknownPrivate::iidEqual(iid, FUnknown_iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The factory is a function-local static, so reference counting is a no-op and both calls
    // return 1.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) override
    {
        *info = PFactoryInfo("zil", "", "", PFactoryInfo::kNoFlags);
        return kResultOk;
    }
    int32 PLUGIN_API countClasses() override { return 1; }
    // Only index 0 exists; it describes effectClass as an audio effect that may have many
    // instances.
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) override
    {
        if (index != 0)
            return kInvalidArgument;
        *info = PClassInfo(effectClass, PClassInfo::kManyInstances, kVstAudioEffectClass, "Violating (test only)");
        return kResultOk;
    }
    // Trace: new Effect has count 1. A successful queryInterface raises it to 2, and release
    // brings it back to 1, which the caller owns. If the iid is unknown, the query leaves obj null
    // and returns kNoInterface, and release brings the count to 0, deleting the effect.
    tresult PLUGIN_API createInstance(FIDString cid, FIDString iid, void** obj) override
    {
        *obj = nullptr;
        if (!FUnknownPrivate::iidEqual(cid, effectClass))
            return kInvalidArgument;
        auto* effect = new Effect;
        const auto result = effect->queryInterface(iid, obj);
        effect->release();
        return result;
    }
};
#pragma GCC diagnostic pop
} // namespace

// The module needs no setup or teardown, so both entry points just report success.
extern "C" __attribute__((visibility("default"))) bool ModuleEntry(void*)
{
    return true;
}

extern "C" __attribute__((visibility("default"))) bool ModuleExit()
{
    return true;
}

extern "C" __attribute__((visibility("default"))) IPluginFactory* GetPluginFactory()
{
    // Built on the first call and shared by every later caller in the process.
    static Factory factory;
    return &factory;
}
