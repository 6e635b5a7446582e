#pragma once

// A VST3 host's side of restoring a component state: loads the built module as a host
// loads it and hands it bytes through the framework's VST3 wrapper, which reads the
// host's stream and strips its own trailer before the processor sees them. Shared by the
// component fuzz target and the replay test; one component per process.
#include <cstddef>
#include <cstdint>
#include <string>

namespace vst3Harness
{
// Loads the module at path (the .so inside Brackwind.vst3) and creates and initialises
// its audio component. Returns what went wrong, or an empty string.
std::string load(const char* path);

// Hands the bytes to the component's setState, as a host restoring a project, and
// returns what went wrong, or an empty string: a state whose plug-in part the blob format
// rejects changes nothing (with an inconsistent wrapper trailer, not even the bypass),
// and the component's state as saved afterwards restores as exactly itself.
std::string restore(const std::uint8_t* data, std::size_t size);
} // namespace vst3Harness
