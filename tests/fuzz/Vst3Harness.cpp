#include "Vst3Harness.h"

#include "BlobFraming.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace Steinberg;

namespace vst3Harness
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

bool sameId(const TUID a, const TUID b)
{
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}

// A host's stream over a block of memory, with the stream size that the wrapper asks
// for first. Lives on the stack: reference counting is not needed. (The SDK's interfaces
// have no virtual destructors by design: objects are released through them, never deleted.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class MemoryStream final : public IBStream, public ISizeableStream
{
public:
    MemoryStream() = default;
    MemoryStream(const std::uint8_t* data, std::size_t size)
        : bytes(data, data + size)
    {
    }
    virtual ~MemoryStream() = default;

    const Bytes& contents() const { return bytes; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override
    {
        if (sameId(iid, FUnknown_iid) || sameId(iid, IBStream_iid))
            *object = static_cast<IBStream*>(this);
        else if (sameId(iid, ISizeableStream_iid))
            *object = static_cast<ISizeableStream*>(this);
        else
        {
            *object = nullptr;
            return kNoInterface;
        }
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        const auto available = static_cast<int64>(bytes.size()) - position;
        const auto count = std::max<int64>(0, std::min<int64>(numBytes, available));
        if (count > 0)
            std::memcpy(buffer, bytes.data() + position, static_cast<std::size_t>(count));
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = static_cast<int32>(count);
        return kResultOk;
    }

    tresult PLUGIN_API write(void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return kInvalidArgument;
        const auto end = static_cast<std::size_t>(position) + static_cast<std::size_t>(numBytes);
        if (end > bytes.size())
            bytes.resize(end);
        std::memcpy(bytes.data() + position, buffer, static_cast<std::size_t>(numBytes));
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }

    tresult PLUGIN_API seek(int64 offset, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : static_cast<int64>(bytes.size());
        if (base + offset < 0)
            return kInvalidArgument;
        position = base + offset;
        if (result != nullptr)
            *result = position;
        return kResultTrue;
    }

    tresult PLUGIN_API tell(int64* result) override
    {
        if (result == nullptr)
            return kInvalidArgument;
        *result = position;
        return kResultTrue;
    }

    tresult PLUGIN_API getStreamSize(int64& size) override
    {
        size = static_cast<int64>(bytes.size());
        return kResultTrue;
    }

    tresult PLUGIN_API setStreamSize(int64 size) override
    {
        if (size < 0)
            return kInvalidArgument;
        bytes.resize(static_cast<std::size_t>(size));
        return kResultTrue;
    }

private:
    Bytes bytes;
    int64 position = 0;
};
#pragma GCC diagnostic pop

// Kept until the process ends, as the module is (a host unloads neither while a project is open).
Vst::IComponent* component = nullptr;

bool saved(Bytes& state)
{
    MemoryStream out;
    if (component->getState(&out) != kResultTrue)
        return false;
    state = out.contents();
    return true;
}

Bytes pluginPart(const Bytes& state)
{
    const auto split = blobFraming::splitWrapperTrailer(state.data(), state.size());
    return Bytes(state.begin(), state.begin() + static_cast<std::ptrdiff_t>(split.pluginSize));
}
} // namespace

std::string load(const char* path)
{
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return dlerror();
    using ModuleEntry = bool (*)(void*);
    using GetFactory = IPluginFactory* (*)();
    const auto entry = reinterpret_cast<ModuleEntry>(dlsym(module, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<GetFactory>(dlsym(module, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr || !entry(module))
        return std::string(path) + " is not a VST3 module";

    IPluginFactory* factory = getFactory();
    for (int32 i = 0; factory != nullptr && i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0)
            factory->createInstance(info.cid, Vst::IComponent_iid, reinterpret_cast<void**>(&component));
    }
    if (component == nullptr || component->initialize(nullptr) != kResultTrue)
        return std::string(path) + " has no audio component";
    return {};
}

std::string restore(const std::uint8_t* data, std::size_t size)
{
    Bytes before;
    if (!saved(before))
        return "getState failed before the restore";

    MemoryStream in(data, size);
    component->setState(&in);

    Bytes after;
    if (!saved(after))
        return "getState failed after the restore";

    const auto split = blobFraming::splitWrapperTrailer(data, size);
    if (blobFraming::formatRejects(data, split.pluginSize))
    {
        if (!split.hasTrailer && after != before)
            return "a state without a valid trailer, whose plug-in part the format rejects, changed the component";
        if (split.hasTrailer && pluginPart(after) != pluginPart(before))
            return "a state whose plug-in part the format rejects changed the plug-in's state";
    }

    MemoryStream again(after.data(), after.size());
    component->setState(&again);
    Bytes restored;
    if (!saved(restored) || restored != after)
        return "the saved component state does not restore as itself";
    return {};
}
} // namespace vst3Harness
