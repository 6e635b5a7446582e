// The reverb engine's block path against JUCE's Freeverb (juce::Reverb) on the same
// stereo noise at 48 kHz, per stereo frame, at two block sizes: delays settled,
// frozen, and gliding all the time; the frame path for comparison; and the engine
// on the silent tail of a loud burst against the burst itself, to show that
// decaying feedback costs nothing extra with denormals flushed, as the plug-in
// flushes them (and what it would cost without).

#include "Brackwind.h"
#include "FlushDenormals.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{

constexpr int sampleRate = 48000;
constexpr int maxBlock = 512;
constexpr int noiseFrames = sampleRate; // one second, replayed block by block

struct StereoSignal
{
    std::vector<float> left;
    std::vector<float> right;
};

const StereoSignal& noise()
{
    static const StereoSignal signal = []
    {
        StereoSignal s{ std::vector<float>(noiseFrames), std::vector<float>(noiseFrames) };
        std::mt19937 engine(2024);
        std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
        for (int i = 0; i < noiseFrames; ++i)
        {
            s.left[static_cast<std::size_t>(i)] = uniform(engine);
            s.right[static_cast<std::size_t>(i)] = uniform(engine);
        }
        return s;
    }();
    return signal;
}

// A typical setting: one-second combs, some spread, a long tail, half wet.
constexpr zil::StereoMoorer::Parameters typical{ false, 0.5f, 1.0f, 0.5f, 0.85f };

// Copies the next block of noise into the work buffers, as a host hands the
// plug-in a block to process in place.
class BlockFeeder
{
public:
    explicit BlockFeeder(int size)
        : blockSize(static_cast<std::size_t>(size))
        , left(blockSize)
        , right(blockSize)
    {
    }

    void next(float gain = 1.0f)
    {
        const auto& n = noise();
        for (std::size_t i = 0; i < blockSize; ++i)
        {
            left[i] = n.left[position + i] * gain;
            right[i] = n.right[position + i] * gain;
        }
        position = (position + blockSize) % (static_cast<std::size_t>(noiseFrames) - blockSize);
    }

    void silence()
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
    }

    int size() const { return static_cast<int>(blockSize); }

    std::size_t blockSize;
    std::vector<float> left;
    std::vector<float> right;

private:
    std::size_t position = 0;
};

// One block as the processor runs it: one update, then the block path.
void processBlock(zil::StereoMoorer& engine, const zil::StereoMoorer::Parameters& p, BlockFeeder& block)
{
    engine.updateParameters(p);
    engine.process(block.left.data(), block.right.data(), block.size());
}

// The same through the frame path, for comparison.
void processFrames(zil::StereoMoorer& engine, const zil::StereoMoorer::Parameters& p, BlockFeeder& block)
{
    engine.updateParameters(p);
    for (std::size_t i = 0; i < block.blockSize; ++i)
    {
        const auto out = engine.processStereo({ block.left[i], block.right[i] });
        block.left[i] = out[0];
        block.right[i] = out[1];
    }
}

void setFrameCounters(benchmark::State& state, int blockSize)
{
    const auto frames = static_cast<double>(state.iterations()) * blockSize;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename Body>
void measure(benchmark::State& state, BlockFeeder& block, Body&& body)
{
    for (auto _ : state)
    {
        block.next();
        body();
        benchmark::DoNotOptimize(block.left.data());
        benchmark::DoNotOptimize(block.right.data());
        benchmark::ClobberMemory();
    }
    setFrameCounters(state, block.size());
}

// An engine at the typical setting, prepared, its glides done and its combs full.
zil::StereoMoorer warmEngine(BlockFeeder& block)
{
    zil::StereoMoorer engine(typical);
    engine.prepare(sampleRate);
    for (int i = 0; i < 3 * sampleRate / block.size(); ++i)
    {
        block.next();
        processBlock(engine, typical, block);
    }
    return engine;
}

void BM_JuceReverb(benchmark::State& state)
{
    const zil::ScopedFlushDenormals flush(true);
    BlockFeeder block(static_cast<int>(state.range(0)));
    juce::Reverb reverb;
    reverb.setParameters(juce::Reverb::Parameters{}); // JUCE's defaults
    reverb.setSampleRate(sampleRate);
    for (int i = 0; i < 3 * sampleRate / block.size(); ++i)
    {
        block.next();
        reverb.processStereo(block.left.data(), block.right.data(), block.size());
    }
    measure(state, block, [&] { reverb.processStereo(block.left.data(), block.right.data(), block.size()); });
}

// Delays settled: every comb a straight run over its memory.
void BM_Steady(benchmark::State& state)
{
    const zil::ScopedFlushDenormals flush(true);
    BlockFeeder block(static_cast<int>(state.range(0)));
    auto engine = warmEngine(block);
    measure(state, block, [&] { processBlock(engine, typical, block); });
}

// All twelve combs frozen into loops (the input heard only dry), playing faster
// than recorded: loop speeds and their loudness corrections per sample.
void BM_Frozen(benchmark::State& state)
{
    const zil::ScopedFlushDenormals flush(true);
    BlockFeeder block(static_cast<int>(state.range(0)));
    auto engine = warmEngine(block);
    auto frozen = typical;
    frozen.freeze = true;
    frozen.feedback = 1.0f;
    frozen.combTime = 0.7f;
    measure(state, block, [&] { processBlock(engine, frozen, block); });
}

// comb_time moved every block, up and down between 0.5 and 1.5 s: every comb
// glides all the time.
void BM_Gliding(benchmark::State& state)
{
    const zil::ScopedFlushDenormals flush(true);
    BlockFeeder block(static_cast<int>(state.range(0)));
    auto engine = warmEngine(block);
    auto moving = typical;
    int step = 0;
    measure(state, block,
            [&]
            {
                step = (step + 1) % 2000;
                const int triangle = step < 1000 ? step : 2000 - step;
                moving.combTime = 0.5f + static_cast<float>(triangle) / 1000.0f;
                processBlock(engine, moving, block);
            });
}

// The steady case through the frame path (processStereo per frame).
void BM_SteadyFramePath(benchmark::State& state)
{
    const zil::ScopedFlushDenormals flush(true);
    BlockFeeder block(static_cast<int>(state.range(0)));
    auto engine = warmEngine(block);
    measure(state, block, [&] { processFrames(engine, typical, block); });
}

BENCHMARK(BM_JuceReverb)->ArgName("block")->Arg(64)->Arg(512);
BENCHMARK(BM_Steady)->ArgName("block")->Arg(64)->Arg(512);
BENCHMARK(BM_Frozen)->ArgName("block")->Arg(64)->Arg(512);
BENCHMARK(BM_Gliding)->ArgName("block")->Arg(64)->Arg(512);
BENCHMARK(BM_SteadyFramePath)->ArgName("block")->Arg(512);

// A short, quickly decaying setting, so that the tail passes through the
// denormal range within the measured run.
constexpr zil::StereoMoorer::Parameters burstSetting{ false, 1.0f, 0.05f, 0.3f, 0.5f };

// Loud noise in: the reference cost for the tail case below.
void BM_Burst(benchmark::State& state)
{
    const zil::ScopedFlushDenormals flush(state.range(0) != 0);
    zil::StereoMoorer engine(burstSetting);
    engine.prepare(sampleRate);
    BlockFeeder block(maxBlock);
    for (auto _ : state)
    {
        block.next(2.0f);
        processBlock(engine, burstSetting, block);
        benchmark::DoNotOptimize(block.left.data());
        benchmark::ClobberMemory();
    }
    setFrameCounters(state, block.size());
}
BENCHMARK(BM_Burst)->ArgName("flush")->Arg(1)->Arg(0);

// Silence after one second of loud noise: the tail decays through the denormal
// range toward zero while it is measured.
void BM_SilenceAfterBurst(benchmark::State& state)
{
    const zil::ScopedFlushDenormals flush(state.range(0) != 0);
    zil::StereoMoorer engine(burstSetting);
    engine.prepare(sampleRate);
    BlockFeeder block(maxBlock);
    for (int i = 0; i < sampleRate / block.size(); ++i)
    {
        block.next(2.0f);
        processBlock(engine, burstSetting, block);
    }
    for (auto _ : state)
    {
        block.silence();
        processBlock(engine, burstSetting, block);
        benchmark::DoNotOptimize(block.left.data());
        benchmark::ClobberMemory();
    }
    setFrameCounters(state, block.size());
}
BENCHMARK(BM_SilenceAfterBurst)->ArgName("flush")->Arg(1)->Arg(0);

// Console output plus a table of each engine case against juce::Reverb at the
// same block size (ratio: juce::Reverb's time over the engine's, above 1 the
// engine is faster).
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
        {
            // With repetitions, the median stands for the case.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const auto counter = run.counters.find("per_frame");
            if (!run.error_occurred && counter != run.counters.end())
                secondsPerFrame[run.run_name.str()] = counter->second.value;
        }
    }

    void printSummary() const
    {
        std::printf("\nPer stereo frame at %d Hz, against juce::Reverb on the same input "
                    "(ratio = juce::Reverb time / engine time):\n",
                    sampleRate);
        std::printf("%-12s %6s %12s %14s %7s\n", "case", "block", "engine ns", "juce::Reverb", "ratio");
        for (const char* name : { "BM_Steady", "BM_Frozen", "BM_Gliding", "BM_SteadyFramePath" })
            for (int size : { 64, 512 })
            {
                const auto suffix = "/block:" + std::to_string(size);
                const auto engine = secondsPerFrame.find(name + suffix);
                const auto juceReverb = secondsPerFrame.find("BM_JuceReverb" + suffix);
                if (engine == secondsPerFrame.end() || juceReverb == secondsPerFrame.end())
                    continue;
                std::printf("%-18s %6d %9.2f %14.2f %7.2f\n", name + 3, size, engine->second * 1e9,
                            juceReverb->second * 1e9, juceReverb->second / engine->second);
            }
    }

private:
    std::map<std::string, double> secondsPerFrame;
};

// Heap memory of one engine instance after preparing it for a rate.
void printMemory()
{
    for (int rate : { 48000, 192000 })
    {
        zil::StereoMoorer engine(typical);
        engine.prepare(rate);
        std::size_t floats = 0;
        const auto count = [&](const zil::RingBuffer& ring)
        { floats += ring.getLength() + zil::RingBuffer::crossfadeLength; };
        for (const auto* bank : { &engine.getCombsLeft(), &engine.getCombsRight() })
            for (const auto& comb : *bank)
                count(comb.ringBuffer);
        count(engine.getAllpassLeft().ringBuffer);
        count(engine.getAllpassRight().ringBuffer);
        const std::size_t bytes = floats * sizeof(float) + sizeof(zil::StereoMoorer);
        std::printf("Memory per instance at %d Hz: %zu bytes (%.2f MiB)\n", rate, bytes,
                    static_cast<double>(bytes) / (1024.0 * 1024.0));
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printSummary();
    printMemory();
    return 0;
}
