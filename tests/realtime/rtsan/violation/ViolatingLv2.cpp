// A test-only LV2 plug-in that breaks the real-time rules on purpose: its run() allocates
// and takes a lock, as a careless plug-in would. The RealtimeSanitizer host must report
// it, or the real-time check proves nothing. Stereo in, stereo out, a copy.
#include <lv2/core/lv2.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace
{
struct Instance
{
    const float* in[2]{};
    float* out[2]{};
    std::mutex mutex;
};

LV2_Handle instantiate(const LV2_Descriptor*, double, const char*, const LV2_Feature* const*)
{
    return new Instance;
}

void connect(LV2_Handle handle, uint32_t port, void* data)
{
    auto& instance = *static_cast<Instance*>(handle);
    if (port < 2)
        instance.in[port] = static_cast<const float*>(data);
    else if (port < 4)
        instance.out[port - 2] = static_cast<float*>(data);
}

void run(LV2_Handle handle, uint32_t frames)
{
    auto& instance = *static_cast<Instance*>(handle);
    const std::lock_guard<std::mutex> lock(instance.mutex);
    const auto scratch = std::make_unique<float[]>(frames);
    for (int channel = 0; channel < 2; ++channel)
    {
        std::copy(instance.in[channel], instance.in[channel] + frames, scratch.get());
        std::copy(scratch.get(), scratch.get() + frames, instance.out[channel]);
    }
}

void cleanup(LV2_Handle handle)
{
    delete static_cast<Instance*>(handle);
}

const LV2_Descriptor descriptor{
    "urn:zil:brackwind:test:violating", instantiate, connect, nullptr, run, nullptr, cleanup, nullptr
};
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}
