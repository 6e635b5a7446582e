// Renders a fixed signal through a CLAP module with the tests' CLAP host, for comparing
// builds byte for byte (tests/cross: the arm64 build under qemu against amd64's):
//   brackwind_clap_render CLAP OUT.raw defaults|automation|preset:KEY|file:PATH
// Two seconds of stereo noise at 48 kHz (from integer arithmetic alone, the same on every
// machine) in blocks of 441 frames, then one second of silence, written as 32-bit floats,
// interleaved. automation moves every parameter at samples inside the blocks, and
// freezes and thaws the reverb; preset: and file: load a factory preset by its key or a
// preset file through preset-load first.
#include "ClapTestHost.h"

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const std::string mode = argc == 4 ? argv[3] : "";
    const bool factoryPreset = mode.rfind("preset:", 0) == 0, presetFile = mode.rfind("file:", 0) == 0;
    if (mode != "defaults" && mode != "automation" && !factoryPreset && !presetFile)
    {
        std::fprintf(stderr, "usage: brackwind_clap_render CLAP OUT.raw defaults|automation|preset:KEY|file:PATH\n");
        return 64;
    }
    std::string error;
    auto module = clapHost::Module::load(argv[1], error);
    if (module == nullptr)
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    clapHost::Instance instance(*module);
    constexpr std::uint32_t rate = 48000, block = 441, noiseFrames = 2 * rate, frames = 3 * rate;
    if (!instance.activate(rate, block))
    {
        std::fprintf(stderr, "the plug-in does not activate\n");
        return 1;
    }
    const auto what = mode.substr(mode.find(':') + 1);
    if ((factoryPreset && !instance.loadPreset(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, what.c_str())) ||
        (presetFile && !instance.loadPreset(CLAP_PRESET_DISCOVERY_LOCATION_FILE, what.c_str(), nullptr)))
    {
        std::fprintf(stderr, "the preset %s does not load\n", what.c_str());
        return 1;
    }

    // At a frame: a parameter by name and its plain value.
    struct Change
    {
        std::uint32_t frame;
        const char* name;
        double value;
    };
    std::vector<Change> changes;
    if (mode == "automation")
        changes = { { 0, "comb_time", 0.05 },    { 0, "feedback", 0.7 },        { 10000, "comb_time", 0.3 },
                    { 20123, "variation", 0.9 }, { 33333, "feedback", 1.0 },    { 60001, "feedback", 0.5 },
                    { 70000, "dry_wet", 0.4 },   { 90000, "comb_time", 0.011 }, { 120000, "variation", 0.0 } };

    std::mt19937 rng(2024);
    std::vector<float> interleaved;
    std::size_t next = 0;
    for (std::uint32_t start = 0; start < frames; start += block)
    {
        std::vector<std::vector<float>> channels(2, std::vector<float>(block));
        for (std::uint32_t i = 0; i < block; ++i)
            for (auto& channel : channels)
                channel[i] = start + i < noiseFrames
                                 ? static_cast<float>(static_cast<std::int32_t>(rng() >> 8) - (1 << 23)) / (1 << 24)
                                 : 0.0f;
        std::vector<clapHost::ParamEvent> events;
        for (; next < changes.size() && changes[next].frame < start + block; ++next)
            events.push_back(
                { changes[next].frame - start, instance.paramId(changes[next].name), changes[next].value });
        if (instance.process(channels, events) != CLAP_PROCESS_CONTINUE)
        {
            std::fprintf(stderr, "process failed\n");
            return 1;
        }
        for (std::uint32_t i = 0; i < block; ++i)
            for (const auto& channel : channels)
                interleaved.push_back(channel[i]);
    }

    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr ||
        std::fwrite(interleaved.data(), sizeof(float), interleaved.size(), out) != interleaved.size() ||
        std::fclose(out) != 0)
    {
        std::fprintf(stderr, "could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
