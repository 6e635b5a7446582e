// What a block costs through the CLAP against the VST3 of the same build, each loaded
// by path and called as a host calls it (the tests' CLAP host; the VST3 SDK's
// IAudioProcessor::process, as tests/fuzz/Vst3Harness loads the component): the same
// stereo noise in place at 48 kHz, the plug-in at its defaults. The ratio (CLAP time
// over VST3 time) is printed at the end.
#include "ClapTestHost.h"
#include "Vst3Harness.h"

#include <benchmark/benchmark.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cstdio>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr double sampleRate = 48000.0;
// The largest block either format is prepared for; the cases' 64 and 512 frames stay within it,
// and both the VST3 setup and the CLAP activation receive it.
constexpr int maximumBlock = 512;

std::vector<std::vector<float>> noise(int frames)
{
    // A fixed seed, so both formats process the same noise on every run.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> sample(-0.5f, 0.5f);
    std::vector<std::vector<float>> channels(2, std::vector<float>(static_cast<std::size_t>(frames)));
    for (auto& channel : channels)
        for (auto& s : channel)
            s = sample(rng);
    return channels;
}

Vst::IAudioProcessor* vst3Processor()
{
    // The VST3 is loaded, set up and switched on once per process, on the first call; both block
    // sizes then share that one processor, and any failure throws from that first call.
    static Vst::IAudioProcessor* processor = []
    {
        const auto error = vst3Harness::load(BRACKWIND_VST3_MODULE);
        if (!error.empty())
            throw std::runtime_error(error);
        auto* component = vst3Harness::component();
        Vst::IAudioProcessor* audio = nullptr;
        component->queryInterface(Vst::IAudioProcessor_iid, reinterpret_cast<void**>(&audio));
        Vst::ProcessSetup setup{ Vst::kRealtime, Vst::kSample32, maximumBlock, sampleRate };
        // The short-circuit keeps the host order: setupProcessing, then setActive(true), then
        // setProcessing(true), with setActive only reached once the setup succeeded.
        if (audio == nullptr || audio->setupProcessing(setup) != kResultOk || component->setActive(true) != kResultOk)
            throw std::runtime_error("the VST3 component does not process");
        audio->setProcessing(true);
        return audio;
    }();
    return processor;
}

void BM_ClapBlock(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    // Unlike the VST3 processor, a new CLAP instance is created and activated for each run, so
    // each block size starts from fresh reverb state.
    clapHost::Instance instance(clapHost::Module::shared(BRACKWIND_CLAP_MODULE));
    if (!instance.activate(sampleRate, maximumBlock))
        throw std::runtime_error("the CLAP does not activate");
    auto channels = noise(frames);
    for (auto _ : state)
    {
        // The block is processed in place, so each iteration's output becomes the next one's
        // input.
        instance.process(channels);
        benchmark::DoNotOptimize(channels[0].data());
    }
}

void BM_Vst3Block(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    auto* processor = vst3Processor();
    auto channels = noise(frames);
    // The same bus serves as input and output, so the VST3 also processes in place, as the CLAP
    // does.
    float* pointers[] = { channels[0].data(), channels[1].data() };
    Vst::AudioBusBuffers bus{};
    bus.numChannels = 2;
    bus.channelBuffers32 = pointers;
    Vst::ProcessData data{};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = frames;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &bus;
    data.outputs = &bus;
    for (auto _ : state)
    {
        // No parameter changes or events are passed; this measures only the audio path at the
        // defaults.
        processor->process(data);
        benchmark::DoNotOptimize(channels[0].data());
    }
}

// Reporting in microseconds makes GetAdjustedRealTime in RatioReporter return microseconds, which
// is what its map holds.
BENCHMARK(BM_ClapBlock)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Vst3Block)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

// Prints the CLAP's cost per block over the VST3's after the usual table.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Iteration runs and medians are kept under the run's name, so a median reported after its
        // repetitions overwrites them.
        for (const auto& run : runs)
            if (!run.error_occurred && (run.run_type != Run::RT_Aggregate || run.aggregate_name == "median"))
                microseconds[run.run_name.str()] = run.GetAdjustedRealTime();
    }

    void printRatios() const
    {
        for (const char* frames : { "64", "512" })
        {
            // Without ArgName the names read "BM_ClapBlock/64"; a size whose runs failed or were
            // filtered out prints no line.
            const auto clap = microseconds.find(std::string("BM_ClapBlock/") + frames);
            const auto vst3 = microseconds.find(std::string("BM_Vst3Block/") + frames);
            if (clap != microseconds.end() && vst3 != microseconds.end())
                std::printf("Blocks of %s: CLAP %.3f us, VST3 %.3f us; ratio (CLAP / VST3) %.3f\n", frames,
                            clap->second, vst3->second, clap->second / vst3->second);
        }
    }

private:
    std::map<std::string, double> microseconds;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios are printed after the console table and before the library shuts down.
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
