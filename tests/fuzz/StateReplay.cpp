// Replays fuzz inputs through a built binary, as hosts restore states, outside libFuzzer:
//   brackwind-state-replay vst3|vst3-shaped|lv2|clap|clap-preset BINARY [--limit SECONDS] PATH...
// BINARY is the .so inside Brackwind.vst3 or Brackwind.lv2, or Brackwind.clap; each PATH is
// an input or a directory of inputs. vst3 hands each input whole to the component;
// vst3-shaped reads its first byte as the shape of the host's stream, as the component
// fuzz target does, clap as the CLAP state fuzz target does, and clap-preset takes each
// input as a user's preset file, as the CLAP preset fuzz target does. Every input must keep
// the invariants of the fuzz targets (Vst3Harness.h, Lv2Harness.h, ClapHarness.h)
// and return within the limit (default 1 s): an input that does not ends the run at
// once, naming it. Exit status 0 when all pass.
#include "ClapHarness.h"
#include "Lv2Harness.h"
#include "Vst3Harness.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const char* currentInput = "";

extern "C" void onTimeLimit(int)
{
    const char prefix[] = "did not return within the limit: ";
    [[maybe_unused]] auto written = write(STDERR_FILENO, prefix, sizeof(prefix) - 1);
    written = write(STDERR_FILENO, currentInput, std::strlen(currentInput));
    written = write(STDERR_FILENO, "\n", 1);
    _exit(2);
}

std::vector<fs::path> inputsIn(const fs::path& path)
{
    std::vector<fs::path> inputs;
    if (fs::is_directory(path))
    {
        for (const auto& entry : fs::directory_iterator(path))
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        std::sort(inputs.begin(), inputs.end());
    }
    else
        inputs.push_back(path);
    return inputs;
}

int usage()
{
    std::fprintf(
        stderr,
        "usage: brackwind-state-replay vst3|vst3-shaped|lv2|clap|clap-preset BINARY [--limit SECONDS] PATH...\n");
    return 64;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return usage();
    const std::string format = argv[1];
    if (format != "vst3" && format != "vst3-shaped" && format != "lv2" && format != "clap" && format != "clap-preset")
        return usage();
    const bool presetFile = format == "clap-preset";
    const bool clap = format == "clap" || presetFile;
    const bool vst3 = format != "lv2" && !clap;
    const bool shaped = format == "vst3-shaped";

    int next = 3;
    unsigned limit = 1;
    if (std::strcmp(argv[next], "--limit") == 0 && next + 1 < argc)
    {
        limit = static_cast<unsigned>(std::max(1, std::atoi(argv[next + 1])));
        next += 2;
    }

    const auto error = clap   ? clapHarness::load(argv[2])
                       : vst3 ? vst3Harness::load(argv[2])
                              : lv2Harness::load(argv[2]);
    if (!error.empty())
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::signal(SIGALRM, onTimeLimit);

    int replayed = 0, failed = 0;
    for (; next < argc; ++next)
    {
        if (!fs::exists(argv[next]))
        {
            std::fprintf(stderr, "no such input: %s\n", argv[next]);
            return 1;
        }
        for (const auto& path : inputsIn(argv[next]))
        {
            std::ifstream file(path, std::ios::binary);
            const std::vector<std::uint8_t> bytes{ std::istreambuf_iterator<char>(file), {} };
            const auto name = path.string();
            currentInput = name.c_str();

            alarm(limit);
            const auto problem = presetFile ? clapHarness::loadPresetFile(bytes.data(), bytes.size())
                                 : clap     ? clapHarness::restoreShaped(bytes.data(), bytes.size())
                                 : shaped   ? vst3Harness::restoreShaped(bytes.data(), bytes.size())
                                 : vst3     ? vst3Harness::restore(bytes.data(), bytes.size())
                                            : lv2Harness::restore(bytes.data(), bytes.size());
            alarm(0);
            ++replayed;
            if (!problem.empty())
            {
                std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
                ++failed;
            }
        }
    }
    std::printf("%d inputs replayed through %s, %d failed\n", replayed, argv[2], failed);
    return failed == 0 && replayed > 0 ? 0 : 1;
}
