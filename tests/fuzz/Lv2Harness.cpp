/*
 * Drives the LV2 binary directly through dlopen, with the host side written here: load resolves
 * lv2_descriptor, maps the URIDs it needs, instantiates the plug-in at 48000 Hz with the URID map,
 * bounded-block and options features, and fetches the state interface. restore then checks one
 * fuzz input against it. Everything lives in file-scope globals that load fills and restore uses,
 * so load must succeed first. The host's side of a state is a single Property: restore hands it
 * out through retrieve, and save collects the state string into it through store.
 */
#include "Lv2Harness.h"

#include "BlobFraming.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace lv2Harness
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

// URID n is stored at index n - 1, so the first URI maps to 1 and 0 is never returned; a repeated
// URI gets its earlier id back.
std::vector<std::string> uris;

LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri)
{
    for (std::size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

LV2_URID_Map uridMap{ nullptr, mapUri };
// The options entry points at this variable, so it must outlive the instance.
std::int32_t maxBlockLength = 512;
std::vector<LV2_Options_Option> options;
LV2_Feature mapFeature{ LV2_URID__map, &uridMap };
LV2_Feature boundedBlockFeature{ LV2_BUF_SIZE__boundedBlockLength, nullptr };
LV2_Feature optionsFeature{ LV2_OPTIONS__options, nullptr };
// The features array ends with a null entry.
const LV2_Feature* features[] = { &mapFeature, &boundedBlockFeature, &optionsFeature, nullptr };

// Kept until the process ends, as the binary is.
const LV2_Descriptor* descriptor = nullptr;
LV2_Handle instance = nullptr;
const LV2_State_Interface* stateInterface = nullptr;
// Filled by load; until then stateKey is 0.
LV2_URID stateKey = 0, programKey = 0, stringType = 0, intType = 0;

// One property a host hands back on restore, or collects on save.
struct Property
{
    LV2_URID key = 0, type = 0;
    Bytes value;
};

// Answers only for the one key the Property holds; any other key gets null. So while a program
// property is being restored, the state string's key reads as absent.
const void* retrieve(LV2_State_Handle handle, std::uint32_t key, std::size_t* size, std::uint32_t* type,
                     std::uint32_t* flags)
{
    const auto& property = *static_cast<const Property*>(handle);
    if (key != property.key)
        return nullptr;
    *size = property.value.size();
    *type = property.type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    // A property without bytes is still a property: hand over a valid pointer.
    static const std::uint8_t nothing = 0;
    return property.value.empty() ? &nothing : property.value.data();
}

// Keeps only the state string and drops other keys, yet reports success for every key.
LV2_State_Status store(LV2_State_Handle handle, std::uint32_t key, const void* value, std::size_t size,
                       std::uint32_t type, std::uint32_t)
{
    auto& property = *static_cast<Property*>(handle);
    if (key == stateKey)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        property = { key, type, Bytes(bytes, bytes + size) };
    }
    return LV2_STATE_SUCCESS;
}

// Clearing first means a save that stores no state string leaves the key at 0 and fails the check.
bool saved(Property& state)
{
    state = {};
    return stateInterface->save(instance, store, &state, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features) ==
               LV2_STATE_SUCCESS &&
           state.key == stateKey;
}

// The first byte, taken modulo 3, chooses what the host hands back: 1 encodes the rest as the
// framework's base64 text, 2 gives up to 4 bytes as a program Int, and 0 gives the raw bytes as
// the state string. For example, a first byte of 4 gives 1, the base64 case. Empty input gives an
// empty state string.
Property propertyFor(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return { stateKey, stringType, {} };
    const auto* content = data + 1;
    const auto contentSize = size - 1;
    switch (data[0] % 3)
    {
        case 1:
        {
            auto text = blobFraming::frameworkBase64(content, contentSize);
            text.push_back(0); // stored with its terminator, as the wrapper stores it
            return { stateKey, stringType, text };
        }
        case 2:
            // A shorter input gives fewer than 4 bytes, and that smaller size is what retrieve
            // reports.
            return { programKey, intType, Bytes(content, content + std::min<std::size_t>(contentSize, 4)) };
        default:
            return { stateKey, stringType, Bytes(content, content + contentSize) };
    }
}
} // namespace

std::string load(const char* path)
{
    void* binary = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (binary == nullptr)
        return dlerror();
    using DescriptorFunction = const LV2_Descriptor* (*)(std::uint32_t);
    const auto descriptorFunction = reinterpret_cast<DescriptorFunction>(dlsym(binary, "lv2_descriptor"));
    // Only descriptor index 0 is used.
    descriptor = descriptorFunction != nullptr ? descriptorFunction(0) : nullptr;
    if (descriptor == nullptr)
        return std::string(path) + " is not an LV2 binary";

    const std::string uri = descriptor->URI;
    stateKey = mapUri(nullptr, (uri + ":StateString").c_str());
    programKey = mapUri(nullptr, (uri + ":Program").c_str());
    stringType = mapUri(nullptr, LV2_ATOM__String);
    intType = mapUri(nullptr, LV2_ATOM__Int);
    // The list ends with an entry that is zero throughout.
    options = { { LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof(maxBlockLength),
                  intType, &maxBlockLength },
                { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    // The feature points into the vector's storage, so options must not be reassigned while the
    // plug-in may read it.
    optionsFeature.data = options.data();

    std::string bundle = path;
    // The trailing slash is kept. A path without a slash gives an empty bundle, since npos + 1
    // wraps to 0.
    bundle = bundle.substr(0, bundle.find_last_of('/') + 1);
    instance = descriptor->instantiate(descriptor, 48000.0, bundle.c_str(), features);
    if (instance == nullptr)
        return std::string(path) + ": the plug-in did not instantiate";
    stateInterface = descriptor->extension_data != nullptr
                         ? static_cast<const LV2_State_Interface*>(descriptor->extension_data(LV2_STATE__interface))
                         : nullptr;
    if (stateInterface == nullptr)
        return std::string(path) + ": no state interface";
    return {};
}

std::string restore(const std::uint8_t* data, std::size_t size)
{
    Property before;
    if (!saved(before))
        return "saving the state failed before the restore";

    const auto property = propertyFor(data, size);
    // The restore's status is not checked; the checks compare the states saved before and after.
    // retrieve only reads the Property.
    stateInterface->restore(instance, retrieve, const_cast<Property*>(&property), 0, features);

    Property after;
    if (!saved(after))
        return "saving the state failed after the restore";
    // Only base64-framed inputs whose inner bytes fail the framing check, for example fewer than 9
    // bytes, must leave the saved state unchanged.
    if (size > 0 && data[0] % 3 == 1 && blobFraming::formatRejects(data + 1, size - 1) && after.value != before.value)
        return "a blob that the format rejects changed the state";

    // Restores the saved state as a round trip; the instance then keeps it for the next input.
    stateInterface->restore(instance, retrieve, &after, 0, features);
    Property again;
    if (!saved(again) || again.value != after.value)
        return "the saved state does not restore as itself";
    return {};
}
} // namespace lv2Harness
