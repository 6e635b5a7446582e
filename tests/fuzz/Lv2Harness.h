#pragma once

// An LV2 host's side of restoring a state, as when it reopens a session or loads a
// preset: loads the built LV2 binary, instantiates the plug-in with the features the
// framework's LV2 wrapper needs, and hands it the state property through the LV2 state
// interface. Shared by the LV2 fuzz target and the replay test; one instance per process.
#include <cstddef>
#include <cstdint>
#include <string>

namespace lv2Harness
{
// Loads the binary at path (Brackwind.so inside Brackwind.lv2) and instantiates its
// plug-in. Returns what went wrong, or an empty string.
std::string load(const char* path);

// Restores a state made from the bytes and returns what went wrong, or an empty string.
// The first byte chooses what the host hands over, the rest is its content:
//   0 (mod 3)  the state property's value, verbatim (the framework's text form);
//   1          a plug-in blob, stored in that text form as the wrapper itself stores one:
//              a blob that the format rejects changes nothing;
//   2          a programme index (the wrapper's programme property, four bytes).
// In every case the state saved afterwards restores as exactly itself.
std::string restore(const std::uint8_t* data, std::size_t size);
} // namespace lv2Harness
