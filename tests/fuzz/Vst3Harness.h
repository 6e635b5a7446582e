#pragma once

// A VST3 host's side of restoring a component state: loads the built module as a host
// loads it and hands it bytes through the framework's VST3 wrapper, which reads the
// host's stream and strips its own trailer before the processor sees them. Shared by the
// component fuzz target, the replay test and the host-stream tests; one component per
// process.
#include "HostStream.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace vst3Harness
{
// Loads the module at path (the .so inside Brackwind.vst3) and creates and initialises
// its audio component. Returns what went wrong, or an empty string.
std::string load(const char* path);

// The audio component that load created (null before).
Steinberg::Vst::IComponent* component();

// The component's state, saved through a stream of the given shape: getState's result,
// and the bytes it wrote.
struct Saved
{
    Steinberg::tresult result = Steinberg::kResultFalse;
    hostStream::Bytes bytes;
};
Saved save(hostStream::Shape shape = {});

// Restores bytes through a stream of the given shape: setState's result.
Steinberg::tresult setState(const hostStream::Bytes& bytes, hostStream::Shape shape = {});

// Hands the bytes to the component's setState, as a host restoring a project, and
// returns what went wrong, or an empty string: a state whose plug-in part the blob format
// rejects changes nothing (with an inconsistent wrapper trailer, not even the bypass),
// and the component's state as saved afterwards restores as exactly itself. Through a
// stream of another shape than whole, the state restores as it does through a whole
// stream, with the same result, and saves in the stream's pieces as it does whole.
std::string restore(const std::uint8_t* data, std::size_t size, hostStream::Shape shape = {});

// The same for a fuzz input whose first byte chooses the stream's shape
// (hostStream::shapeFromByte) and whose other bytes are the state.
std::string restoreShaped(const std::uint8_t* data, std::size_t size);
} // namespace vst3Harness
