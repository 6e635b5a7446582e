/*
 * Checks bytes before any state changes: a size cap, the trailer split, an XML parse and a
 * parameter-tree test. The length of the plug-in's own blob comes back only when every check
 * passes.
 */
#include "ClapStateCheck.h"

#include "ParameterLayout.h"
#include "StateBlob.h"
#include "Vst3StateTrailer.h"

namespace brackwindClap
{
std::optional<int> acceptedStateSize(const void* data, std::size_t size)
{
    if (data == nullptr || size > maximumStateSize)
        return std::nullopt;
    const auto split = vst3StateTrailer::split(static_cast<const std::uint8_t*>(data), size);
    const int pluginSize = static_cast<int>(split.pluginSize);
    const auto xml = parseStateXml(data, pluginSize);
    if (xml == nullptr || !isParameterTree(*xml))
        return std::nullopt;
    return pluginSize;
}
} // namespace brackwindClap
