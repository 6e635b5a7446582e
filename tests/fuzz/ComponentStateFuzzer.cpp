// Feeds arbitrary bytes to the VST3 component's setState the way a host hands a
// project's saved component state back: the built bundle is loaded as a host loads
// it, and the bytes go through the framework's VST3 wrapper, which reads the host's
// stream and strips its own trailer before the processor sees them. Every input must
// leave a component whose saved state restores as exactly itself.
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Steinberg;

namespace
{
bool sameId(const TUID a, const TUID b)
{
    return std::memcmp(a, b, sizeof(TUID)) == 0;
}

// A host's stream over a block of memory, with the stream size that the wrapper asks
// for first. Lives on the stack: reference counting is not needed.
class MemoryStream final : public IBStream, public ISizeableStream
{
public:
    MemoryStream() = default;
    MemoryStream(const std::uint8_t* data, std::size_t size)
        : bytes(data, data + size)
    {
    }
    virtual ~MemoryStream() = default;

    const std::vector<std::uint8_t>& contents() const { return bytes; }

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
    std::vector<std::uint8_t> bytes;
    int64 position = 0;
};

// The framework's VST3 wrapper saves its own data behind the plug-in's: a 64-bit zero,
// the data (a binary ValueTree), its 64-bit size and "JUCEPrivateData". Restoring, it
// trusts both: a size larger than the bytes in front of it makes the wrapper read
// outside the host's block, and counts in the ValueTree make it loop for hours or
// reserve gigabytes. These are faults of the framework, reached before the plug-in
// sees the bytes, and the plug-in cannot guard against them; inputs that carry such a
// trailer are skipped so that fuzzing goes on past them. With the environment
// variable BRACKWIND_FUZZ_WRAPPER_TRAILER set they are fed, to reproduce the faults
// (inputs in wrapper-faults/).
bool hasWrapperData(const std::uint8_t* data, std::size_t size)
{
    constexpr char identifier[] = "JUCEPrivateData";
    constexpr std::size_t identifierSize = sizeof(identifier) - 1;
    if (size < identifierSize + 8 || std::memcmp(data + size - identifierSize, identifier, identifierSize) != 0)
        return false;
    std::uint64_t privateSize = 0;
    std::memcpy(&privateSize, data + size - identifierSize - 8, 8);
    return privateSize != 0;
}

Vst::IComponent* component = nullptr;

void fail(const char* what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

std::vector<std::uint8_t> savedState()
{
    MemoryStream out;
    if (component->getState(&out) != kResultTrue)
        fail("getState failed");
    return out.contents();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Loaded as a host loads it, and kept until the process ends (see the state fuzzer).
    void* module = dlopen(BRACKWIND_VST3_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        fail(dlerror());
    using ModuleEntry = bool (*)(void*);
    using GetFactory = IPluginFactory* (*)();
    const auto entry = reinterpret_cast<ModuleEntry>(dlsym(module, "ModuleEntry"));
    const auto getFactory = reinterpret_cast<GetFactory>(dlsym(module, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr || !entry(module))
        fail("not a VST3 module");

    IPluginFactory* factory = getFactory();
    for (int32 i = 0; factory != nullptr && i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo(i, &info) == kResultOk && std::strcmp(info.category, kVstAudioEffectClass) == 0)
            factory->createInstance(info.cid, Vst::IComponent_iid, reinterpret_cast<void**>(&component));
    }
    if (component == nullptr || component->initialize(nullptr) != kResultTrue)
        fail("no audio component");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool feedEveryTrailer = std::getenv("BRACKWIND_FUZZ_WRAPPER_TRAILER") != nullptr;
    if (!feedEveryTrailer && hasWrapperData(data, size))
        return 0;
    MemoryStream in(data, size);
    component->setState(&in);

    // Whatever was accepted, the component's state as saved now restores as itself.
    const auto state = savedState();
    MemoryStream again(state.data(), state.size());
    component->setState(&again);
    if (savedState() != state)
        fail("the saved component state does not restore as itself");
    return 0;
}
