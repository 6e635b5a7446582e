#pragma once

// A CLAP host's side of loading a state, as when it reopens a project: loads the built
// Brackwind.clap through the tests' CLAP host (tests/clap) and hands the bytes to the
// state extension through a stream whose pieces the first byte chooses; or, as a preset
// file in the user's folder, to the host's preset crawl and preset-load. Shared by the
// CLAP fuzz targets and the replay test; one module per process.
#include <cstddef>
#include <cstdint>
#include <string>

namespace clapHarness
{
// Loads the module at path. Returns what went wrong, or an empty string.
std::string load(const char* path);

// The first byte gives the stream's piece size as for the VST3 harness
// (hostStream::shapeFromByte; its ISizeableStream bit means nothing here), the other
// bytes are the state. Returns what went wrong, or an empty string: loading through the
// pieces gives what loading whole gives (result and saved state; on fresh instances where
// the instance's history makes a difference); a refused load changes nothing; every value
// stays finite and in its range; and the state saved after a load loads again as exactly
// itself.
std::string restoreShaped(const std::uint8_t* data, std::size_t size);

// The bytes as a .vstpreset file in the user's preset folder (HOME is set to a folder of
// the harness's own at the first call): crawled as a host crawls the module's presets,
// then loaded with preset-load.from_location. Returns what went wrong, or an empty string:
// the crawl either offers the file as one user preset or reports it through on_error (and
// get_metadata returns false); the load succeeds exactly when the crawl offered it, the
// host is told either way, a refused load changes nothing, and every value stays finite
// and in its range.
std::string loadPresetFile(const std::uint8_t* data, std::size_t size);
} // namespace clapHarness
