/*
 * Loads a VST3 module with dlopen, takes the first audio-effect class its factory offers, and
 * creates and initialises one component of it that lives until the process ends. Every other
 * function drives that component's getState and setState through hostStream streams, so load must
 * succeed before any of them runs. restore saves the state before and after restoring the bytes,
 * then checks that shaped streams agree with whole ones, that a plug-in part the blob format
 * rejects leaves the state as it was, and that the saved state restores as itself. Fresh instances
 * made from the recorded factory and class settle the case where shaped and whole restores differ
 * on the shared component.
 */
#include "Vst3Harness.h"

#include "BlobFraming.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <dlfcn.h>

#include <cstring>
#include <optional>
#include <utility>

using namespace Steinberg;

namespace vst3Harness
{
namespace
{
using hostStream::Bytes;

// Kept until the process ends, as the module is (a host unloads neither while a project is open).
Vst::IComponent* loaded = nullptr;
// Recorded by load, so that restoreIntoFreshInstance can create further instances of the same
// class.
IPluginFactory* factory = nullptr;
TUID componentClass{};

// Leaves state untouched and returns false when getState does not return kResultTrue, so each
// caller can report which save failed.
bool saved(Bytes& state)
{
    auto result = save();
    if (result.result != kResultTrue)
        return false;
    state = std::move(result.bytes);
    return true;
}

// Keeps only the bytes before the wrapper trailer that splitWrapperTrailer finds, so the
// comparison ignores whatever the wrapper stores after the plug-in's part.
Bytes pluginPart(const Bytes& state)
{
    const auto split = blobFraming::splitWrapperTrailer(state.data(), state.size());
    return Bytes(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(split.pluginSize));
}
} // namespace

std::string load(const char* path)
{
    // RTLD_NOW resolves every symbol here, so a missing one fails the load rather than a later
    // call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return dlerror();
    using ModuleEntry = bool (*)(void*);
    using GetFactory = IPluginFactory* (*)();
    const auto entry = reinterpret_cast<ModuleEntry>(dlsym(module, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<GetFactory>(dlsym(module, "GetPluginFactory"));
    // The || short-circuits, so entry(module) is called only once both symbols are found.
    if (entry == nullptr || getFactory == nullptr || !entry(module))
        return std::string(path) + " is not a VST3 module";

    factory = getFactory();
    // The loop ends at the first audio-effect class whose instance was created, because loaded is
    // then non-null.
    for (int32 i = 0; factory != nullptr && i < factory->countClasses() && loaded == nullptr; ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0)
        {
            // Copied before createInstance, so the class is recorded even when creation fails, and
            // fresh instances can reuse it.
            std::memcpy(componentClass, info.cid, sizeof componentClass);
            factory->createInstance(info.cid, Vst::IComponent_iid, reinterpret_cast<void**>(&loaded));
        }
    }
    if (loaded == nullptr || loaded->initialize(nullptr) != kResultTrue)
        return std::string(path) + " has no audio component";
    return {};
}

Vst::IComponent* component()
{
    return loaded;
}

Saved save(hostStream::Shape shape)
{
    hostStream::Stream out(shape);
    const auto result = loaded->getState(&out);
    return { result, out.contents() };
}

tresult setState(const Bytes& bytes, hostStream::Shape shape)
{
    hostStream::Stream in(bytes, shape);
    return loaded->setState(&in);
}

// A new instance, initialised, given the state through a stream of the given shape:
// setState's result and what the instance then saves (whole).
static std::optional<Saved> restoreIntoFreshInstance(const Bytes& state, hostStream::Shape shape)
{
    Vst::IComponent* fresh = nullptr;
    // Both conditions are checked, because a kResultOk with a null pointer would otherwise be
    // dereferenced.
    if (factory->createInstance(componentClass, Vst::IComponent_iid, reinterpret_cast<void**>(&fresh)) != kResultOk ||
        fresh == nullptr)
        return std::nullopt;
    std::optional<Saved> outcome;
    if (fresh->initialize(nullptr) == kResultTrue)
    {
        hostStream::Stream in(state, shape);
        const auto result = fresh->setState(&in);
        hostStream::Stream out;
        // The default stream shape is whole, so both fresh instances are compared on whole saves
        // whatever shape they were restored through.
        if (fresh->getState(&out) == kResultTrue)
            outcome = Saved{ result, out.contents() };
        // terminate runs only after a successful initialize; release runs on every path once the
        // instance exists.
        fresh->terminate();
    }
    fresh->release();
    return outcome;
}

std::string restore(const std::uint8_t* data, std::size_t size, hostStream::Shape shape)
{
    Bytes before;
    if (!saved(before))
        return "getState failed before the restore";

    const Bytes state(data, data + size);
    const auto result = setState(state, shape);

    Bytes after;
    if (!saved(after))
        return "getState failed after the restore";

    // Only a stream shape other than whole gets the extra comparisons with a whole stream.
    if (!shape.whole())
    {
        // Saving in the stream's pieces must give, byte for byte, what the whole save just gave.
        const auto inPieces = save(shape);
        if (inPieces.result != kResultTrue || inPieces.bytes != after)
            return "saving through the shaped stream does not give the whole state";
        // Back to the values before, then the same state through a whole stream.
        if (setState(before) != kResultTrue)
            return "the state before the restore does not restore";
        // Restoring before first gives the whole-stream restore the same starting values that the
        // shaped restore had.
        const auto wholeResult = setState(state);
        Bytes restoredWhole;
        if (!saved(restoredWhole))
            return "getState failed after the restore through a whole stream";
        if (restoredWhole != after || wholeResult != result)
        {
            // The saved text of a value depends on the instance's history (the framework
            // writes it anew only when a restore changes the value): the two ways of
            // restoring are compared again on fresh instances, each with no history.
            const auto shaped = restoreIntoFreshInstance(state, shape);
            const auto whole = restoreIntoFreshInstance(state, {});
            if (!shaped || !whole)
                return "a fresh instance could not be made, or not saved";
            if (shaped->bytes != whole->bytes || shaped->result != whole->result)
                return "restoring through the shaped stream differs from restoring through a whole stream";
        }
    }

    // The trailer is split off the input itself, and only its plug-in part is put to the format's
    // framing checks.
    const auto split = blobFraming::splitWrapperTrailer(data, size);
    if (blobFraming::formatRejects(data, split.pluginSize))
    {
        // Without a valid trailer the whole component must be unchanged; with one only the
        // plug-in's part is compared, since the trailer may still apply.
        if (!split.hasTrailer && after != before)
            return "a state without a valid trailer, whose plug-in part the format rejects, changed the component";
        if (split.hasTrailer && pluginPart(after) != pluginPart(before))
            return "a state whose plug-in part the format rejects changed the plug-in's state";
    }

    // setState's result is not checked here; the check is on what the component then saves.
    setState(after);
    Bytes restored;
    if (!saved(restored) || restored != after)
        return "the saved component state does not restore as itself";
    return {};
}

std::string restoreShaped(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no shape byte and passes without touching the component.
    if (size == 0)
        return {};
    return restore(data + 1, size - 1, hostStream::shapeFromByte(data[0]));
}
} // namespace vst3Harness
