#pragma once

// Whether bytes hold a state this plug-in loads, checked before anything changes: the
// state extension and preset loading refuse what it refuses.
#include <cstddef>
#include <optional>

namespace brackwindClap
{
// No state of this plug-in comes near this size; anything larger is refused unread.
inline constexpr std::size_t maximumStateSize = std::size_t{ 16 } << 20;

// The size of the plug-in's own state at the start of the bytes when the processor
// would take it, else nothing. A VST3 component state as a host stored it carries the
// framework's trailer behind the plug-in's blob (the wrapper's bypass, which a CLAP host
// keeps itself): it is left out.
std::optional<int> acceptedStateSize(const void* data, std::size_t size);
} // namespace brackwindClap
