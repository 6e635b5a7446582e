// Host automation inside blocks, through the built VST3, LV2 and CLAP as their hosts drive
// them (tests/formats/FormatRenders.h), at 48 kHz.
//
// What it sounds like: a 1 kHz sine at -20 dBFS while a host ramps a parameter with a
// point every 32 frames: dry_wet from 0 to 1 in 50 ms, and feedback from 0.2 to 0.9 over
// 2 s. The zipper is the energy outside the sine (what a narrow notch at 1 kHz lets
// through) against the output's whole energy, in dB, for each format, and for the VST3
// fed as the framework's wrapper used to take it: each block's last point, at its start.
//
// What it costs: a 512-frame block through the VST3 with a dry_wet point every 16 frames
// (32 pieces) against one without; the ratio of their CPU times (medians, with
// --benchmark_repetitions) is printed at the end.
#include "FormatRenders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace
{
using frameModel::Block;
using frameModel::Channels;
using frameModel::Point;
using frameModel::Script;

constexpr double pi = 3.14159265358979323846;

Channels sine(int frames)
{
    Channels signal(2, std::vector<float>(static_cast<std::size_t>(frames)));
    for (int i = 0; i < frames; ++i)
        signal[0][static_cast<std::size_t>(i)] = signal[1][static_cast<std::size_t>(i)] =
            static_cast<float>(0.1 * std::sin(2.0 * pi * 1000.0 * i / frameModel::sampleRate));
    return signal;
}

struct Ramp
{
    const char* name;
    std::size_t parameter; // host order
    float from, to;
    int start, frames; // in samples
    int length;        // of the render
};

// The other parameters at frame 0 (comb_time 0.05 s, variation 0.1, and dry_wet 0.5 or
// feedback 0.5 for the one not ramped), then the ramp's points every 32 frames, in blocks.
Script rampScript(const Ramp& ramp, int blockSize, const frameModel::Layout& layout)
{
    std::vector<std::pair<int, Point>> points;
    const auto at = [&](int frame, std::size_t parameter, float plain) {
        points.push_back({ frame, { 0, parameter, layout.normalised(parameter, plain) } });
    };
    at(0, 2, 0.05f);
    at(0, 1, 0.1f);
    at(0, ramp.parameter == 0 ? 3 : 0, 0.5f);
    for (int frame = 0; frame <= ramp.frames; frame += 32)
        at(ramp.start + frame, ramp.parameter,
           ramp.from + (ramp.to - ramp.from) * static_cast<float>(frame) / static_cast<float>(ramp.frames));
    if (ramp.start > 0)
        at(0, ramp.parameter, ramp.from);

    Script script;
    for (int start = 0; start < ramp.length; start += blockSize)
    {
        Block block{ std::min(blockSize, ramp.length - start), {} };
        for (const auto& [frame, point] : points)
            if (frame >= start && frame < start + block.frames)
                block.points.push_back({ frame - start, point.parameter, point.normalised });
        std::stable_sort(block.points.begin(), block.points.end(),
                         [](const Point& a, const Point& b) { return a.offset < b.offset; });
        script.push_back(block);
    }
    return script;
}

// Each block's last point of each parameter, at the block's start.
Script atBlockStarts(Script script)
{
    for (auto& block : script)
    {
        std::map<std::size_t, double> last;
        for (const auto& point : block.points)
            last[point.parameter] = point.normalised;
        block.points.clear();
        for (const auto& [parameter, normalised] : last)
            block.points.push_back({ 0, parameter, normalised });
    }
    return script;
}

// Energy outside 1 kHz against the whole, in dB, from 0.1 s on: a notch (RBJ's, Q 5) in
// double precision on both channels.
double zipperDb(const Channels& output)
{
    const double w = 2.0 * pi * 1000.0 / frameModel::sampleRate, alpha = std::sin(w) / (2.0 * 5.0);
    const double a0 = 1.0 + alpha, b0 = 1.0 / a0, b1 = -2.0 * std::cos(w) / a0, b2 = b0;
    const double a1 = b1, a2 = (1.0 - alpha) / a0;
    double outside = 0.0, whole = 0.0;
    const auto skip = static_cast<std::size_t>(frameModel::sampleRate / 10.0);
    for (const auto& channel : output)
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (std::size_t i = 0; i < channel.size(); ++i)
        {
            const double x = channel[i], y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            if (i >= skip)
                outside += y * y, whole += x * x;
        }
    }
    return 10.0 * std::log10(outside / whole);
}

void printZipper()
{
    const frameModel::Layout layout;
    const Ramp ramps[] = {
        { "dry_wet 0 to 1 in 50 ms", 0, 0.0f, 1.0f, 9600, 2400, 48000 },
        { "feedback 0.2 to 0.9 over 2 s", 3, 0.2f, 0.9f, 9600, 96000, 144000 },
    };
    std::printf("Energy outside a 1 kHz sine while a host ramps a parameter (dB; lower is cleaner)\n");
    std::printf("%-30s %6s %8s %8s %8s %22s\n", "ramp", "block", "VST3", "LV2", "CLAP", "VST3, points at starts");
    for (const auto& ramp : ramps)
        for (const int blockSize : { 512, 2048 })
        {
            const auto script = rampScript(ramp, blockSize, layout);
            const auto input = sine(ramp.length);
            std::printf("%-30s %6d %8.1f %8.1f %8.1f %22.1f\n", ramp.name, blockSize,
                        zipperDb(frameModel::vst3Render(script, input)),
                        zipperDb(frameModel::lv2Render(script, input, layout)),
                        zipperDb(frameModel::clapRender(script, input, layout)),
                        zipperDb(frameModel::vst3Render(atBlockStarts(script), input)));
        }
    std::printf("\n");
}

// A VST3 instance on the SDK's interfaces, processing 512-frame blocks of noise in place.
struct Vst3Blocks
{
    static constexpr int frames = 512;
    vst3Session::Plugin plugin = vst3Session::load(BRACKWIND_VST3_MODULE);
    vst3Session::StereoBlock io{ frames };
    vst3Session::Changes changes;
    Steinberg::Vst::ParamID dryWet = plugin.parameterId("dry_wet").value();

    Vst3Blocks()
    {
        vst3Session::activate(plugin, frameModel::sampleRate, frames);
        const auto noise = clapTest::noise(1, 2 * frames, 1);
        std::copy(noise[0].begin(), noise[0].end(), io.in.begin());
    }
    ~Vst3Blocks() { vst3Session::deactivate(plugin); }

    // One block with a dry_wet point every `every` frames (none: 0), each a new value.
    void process(int every, int round)
    {
        changes.used = 0;
        if (every > 0)
        {
            auto& queue = changes.add(dryWet);
            for (int offset = 0; offset < frames; offset += every)
                queue.points.push_back({ offset, ((round + offset / every) % 2 == 0) ? 0.25 : 0.75 });
        }
        auto data = io.data(frames, &changes);
        plugin.processor->process(data);
    }
};

std::map<std::string, double> secondsPerBlock;

void BM_Vst3Block(benchmark::State& state)
{
    const int every = static_cast<int>(state.range(0));
    Vst3Blocks blocks;
    int round = 0;
    for (auto _ : state)
    {
        blocks.process(every, ++round);
        benchmark::DoNotOptimize(blocks.io.out.data());
    }
    state.SetLabel(every == 0 ? "no point" : "a point every " + std::to_string(every) + " frames");
}
BENCHMARK(BM_Vst3Block)->Arg(0)->Arg(16)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // The median where the runs are repeated; CPU time, as other work shares the machine.
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                secondsPerBlock[run.report_label] = run.GetAdjustedCPUTime();
    }
};
} // namespace

int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce; // the model's parameter layout lives in a tree
    printZipper();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto none = secondsPerBlock.find("no point"), split = secondsPerBlock.find("a point every 16 frames");
    if (none != secondsPerBlock.end() && split != secondsPerBlock.end())
        std::printf("\nA 512-frame block split at a point every 16 frames costs %.2f times one without points\n",
                    split->second / none->second);
    benchmark::Shutdown();
    return 0;
}
