// The reverb engine against JUCE's Freeverb (juce::Reverb) on the same stereo noise
// at 48 kHz, per stereo frame; the engine frozen; and the engine on the silent
// tail of a loud burst against the burst itself, to show that decaying feedback
// costs nothing extra with denormals flushed, as the plug-in flushes them (and
// what it would cost without).

#include "Brackwind.h"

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

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace
{

constexpr int sampleRate = 48000;
constexpr int blockSize = 512;
constexpr int noiseFrames = sampleRate; // one second, replayed block by block

// Flush-to-zero and denormals-are-zero for the scope, as juce::ScopedNoDenormals
// sets them around the plug-in's processBlock.
class FlushDenormals
{
public:
    explicit FlushDenormals(bool on)
    {
#if defined(__SSE__) || defined(__x86_64__)
        previous = _mm_getcsr();
        constexpr unsigned int flushBits = 0x8040; // FTZ | DAZ
        _mm_setcsr(on ? (previous | flushBits) : (previous & ~flushBits));
#else
        juce::ignoreUnused(on);
#endif
    }

    ~FlushDenormals()
    {
#if defined(__SSE__) || defined(__x86_64__)
        _mm_setcsr(previous);
#endif
    }

    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
    unsigned int previous = 0;
};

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
    BlockFeeder()
        : left(blockSize)
        , right(blockSize)
    {
    }

    void next(float gain = 1.0f)
    {
        const auto& n = noise();
        for (std::size_t i = 0; i < static_cast<std::size_t>(blockSize); ++i)
        {
            left[i] = n.left[position + i] * gain;
            right[i] = n.right[position + i] * gain;
        }
        position = (position + static_cast<std::size_t>(blockSize)) % static_cast<std::size_t>(noiseFrames - blockSize);
    }

    void silence()
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
    }

    std::vector<float> left;
    std::vector<float> right;

private:
    std::size_t position = 0;
};

void processBlock(zil::StereoMoorer& engine, const zil::StereoMoorer::Parameters& p, BlockFeeder& block)
{
    engine.updateParameters(p); // once per block, as the processor does
    for (std::size_t i = 0; i < static_cast<std::size_t>(blockSize); ++i)
    {
        const auto out = engine.processStereo({ block.left[i], block.right[i] });
        block.left[i] = out[0];
        block.right[i] = out[1];
    }
}

void setFrameCounters(benchmark::State& state)
{
    const auto frames = static_cast<double>(state.iterations()) * blockSize;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.counters["per_frame"] = benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StereoMoorer(benchmark::State& state)
{
    const FlushDenormals flush(true);
    zil::StereoMoorer engine(typical);
    engine.prepare(sampleRate);
    BlockFeeder block;
    for (int i = 0; i < 3 * sampleRate / blockSize; ++i) // glides done, combs full
    {
        block.next();
        processBlock(engine, typical, block);
    }

    for (auto _ : state)
    {
        block.next();
        processBlock(engine, typical, block);
        benchmark::DoNotOptimize(block.left.data());
        benchmark::DoNotOptimize(block.right.data());
        benchmark::ClobberMemory();
    }
    setFrameCounters(state);
}
BENCHMARK(BM_StereoMoorer);

void BM_JuceReverb(benchmark::State& state)
{
    const FlushDenormals flush(true);
    juce::Reverb reverb;
    reverb.setParameters(juce::Reverb::Parameters{}); // JUCE's defaults
    reverb.setSampleRate(sampleRate);
    BlockFeeder block;
    for (int i = 0; i < 3 * sampleRate / blockSize; ++i)
    {
        block.next();
        reverb.processStereo(block.left.data(), block.right.data(), blockSize);
    }

    for (auto _ : state)
    {
        block.next();
        reverb.processStereo(block.left.data(), block.right.data(), blockSize);
        benchmark::DoNotOptimize(block.left.data());
        benchmark::DoNotOptimize(block.right.data());
        benchmark::ClobberMemory();
    }
    setFrameCounters(state);
}
BENCHMARK(BM_JuceReverb);

// The typical setting with all twelve combs frozen into loops (and the input
// heard only dry): the loop speeds and their loudness corrections run per sample.
void BM_StereoMoorerFrozen(benchmark::State& state)
{
    const FlushDenormals flush(true);
    zil::StereoMoorer engine(typical);
    engine.prepare(sampleRate);
    BlockFeeder block;
    for (int i = 0; i < 3 * sampleRate / blockSize; ++i)
    {
        block.next();
        processBlock(engine, typical, block);
    }
    auto frozen = typical;
    frozen.freeze = true;
    frozen.feedback = 1.0f;
    frozen.combTime = 0.7f; // the loops play faster than recorded
    for (auto _ : state)
    {
        block.next();
        processBlock(engine, frozen, block);
        benchmark::DoNotOptimize(block.left.data());
        benchmark::DoNotOptimize(block.right.data());
        benchmark::ClobberMemory();
    }
    setFrameCounters(state);
}
BENCHMARK(BM_StereoMoorerFrozen);

// A short, quickly decaying setting, so that the tail passes through the
// denormal range within the measured run.
constexpr zil::StereoMoorer::Parameters burstSetting{ false, 1.0f, 0.05f, 0.3f, 0.5f };

// Loud noise in: the reference cost for the tail case below.
void BM_StereoMoorerBurst(benchmark::State& state)
{
    const FlushDenormals flush(state.range(0) != 0);
    zil::StereoMoorer engine(burstSetting);
    engine.prepare(sampleRate);
    BlockFeeder block;
    for (auto _ : state)
    {
        block.next(2.0f);
        processBlock(engine, burstSetting, block);
        benchmark::DoNotOptimize(block.left.data());
        benchmark::ClobberMemory();
    }
    setFrameCounters(state);
}
BENCHMARK(BM_StereoMoorerBurst)->ArgName("flush")->Arg(1)->Arg(0);

// Silence after one second of loud noise: the tail decays through the denormal
// range toward zero while it is measured.
void BM_StereoMoorerSilenceAfterBurst(benchmark::State& state)
{
    const FlushDenormals flush(state.range(0) != 0);
    zil::StereoMoorer engine(burstSetting);
    engine.prepare(sampleRate);
    BlockFeeder block;
    for (int i = 0; i < sampleRate / blockSize; ++i)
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
    setFrameCounters(state);
}
BENCHMARK(BM_StereoMoorerSilenceAfterBurst)->ArgName("flush")->Arg(1)->Arg(0);

// Console output plus a summary of the engine against juce::Reverb.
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
        const auto engine = secondsPerFrame.find("BM_StereoMoorer");
        const auto juceReverb = secondsPerFrame.find("BM_JuceReverb");
        if (engine == secondsPerFrame.end() || juceReverb == secondsPerFrame.end())
            return;
        std::printf("\nPer stereo frame at %d Hz: StereoMoorer %.2f ns, juce::Reverb %.2f ns; ratio %.3f "
                    "(below 1: the engine is faster)\n",
                    sampleRate, engine->second * 1e9, juceReverb->second * 1e9, engine->second / juceReverb->second);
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
