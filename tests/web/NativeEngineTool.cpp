// The native side of the web engine's tests: the same WebEngine that the WebAssembly
// module wraps, built as the plug-in is (denormals flushed), driven by a file of
// operations that the Node test writes from its case table. Built again as
// brackwind_web_native_soft_flush, with the web build's arithmetic (denormals flushed
// in software, the hardware's modes off).
//
//   brackwind_web_native run OPS OUT [STATE]
//                                        runs OPS, writes each block's output (left, then
//                                        right), and to STATE every value the engine keeps
//                                        at the end (its delay lines' slots, its last outputs)
//   brackwind_web_native demo RATE OUT   writes the demo signal (left, then right)
//   brackwind_web_native render-demo RATE BLOCK DRY_WET COMB_TIME VARIATION FEEDBACK TAIL OUT
//                                        the demo plus TAIL seconds of silence through a fresh
//                                        engine in blocks of BLOCK, as the page's Download does
//   brackwind_web_native time RATE BLOCKS [noise|tail]
//                                        nanoseconds per 128-frame block on noise, or on the
//                                        silence after it (the tail ringing out to zero)
//
// OPS records (little-endian): 'C' f64 rate (construct and prepare), 'R' f64 rate (reset),
// 'P' four f32 (dry_wet, comb_time, variation, feedback), 'B' u32 n, n f32 left, n f32 right.
#include "PlainDemoSignal.h"
#include "WebEngine.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
int fail(const std::string& message)
{
    std::cerr << "brackwind_web_native: " << message << '\n';
    return 1;
}

template <typename T>
bool read(const std::vector<char>& data, std::size_t& at, T& value)
{
    if (at + sizeof(T) > data.size())
        return false;
    std::copy(data.data() + at, data.data() + at + sizeof(T), reinterpret_cast<char*>(&value));
    at += sizeof(T);
    return true;
}

bool writeAll(const std::string& path, const std::vector<float>& samples)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
    return static_cast<bool>(out);
}

// The signal that the engine keeps between frames, as floats: every slot of its delay
// lines, and the last outputs of its stages.
std::vector<float> keptValues(const zil::StereoMoorer& engine)
{
    std::vector<float> values;
    const auto addRing = [&](const zil::RingBuffer& ring)
    {
        for (int i = 0; i < static_cast<int>(ring.getLength()); ++i)
            values.push_back(ring.getSlot(i));
    };
    for (const auto* bank : { &engine.getCombsLeft(), &engine.getCombsRight() })
        for (const auto& comb : *bank)
            addRing(comb.ringBuffer);
    addRing(engine.getAllpassLeft().ringBuffer);
    addRing(engine.getAllpassRight().ringBuffer);
    values.insert(values.end(), engine.getAllpassOutputs().begin(), engine.getAllpassOutputs().end());
    values.insert(values.end(), engine.getCombOutputs().begin(), engine.getCombOutputs().end());
    return values;
}

int run(const std::string& opsPath, const std::string& outPath, const char* statePath)
{
    std::ifstream in(opsPath, std::ios::binary);
    const std::vector<char> data{ std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    std::unique_ptr<WebEngine> engine;
    std::vector<float> output;
    for (std::size_t at = 0; at < data.size();)
    {
        const char op = data[at++];
        if (op == 'C' || op == 'R')
        {
            double rate = 0;
            if (!read(data, at, rate))
                return fail("truncated rate");
            if (op == 'C')
                engine = std::make_unique<WebEngine>(rate);
            else if (engine)
                engine->reset(rate);
        }
        else if (op == 'P')
        {
            BlockRules::RawValues v{};
            if (!read(data, at, v.dryWet) || !read(data, at, v.combTime) || !read(data, at, v.variation) ||
                !read(data, at, v.feedback))
                return fail("truncated parameters");
            if (engine)
                engine->setParameters(v);
        }
        else if (op == 'B')
        {
            std::uint32_t n = 0;
            if (!read(data, at, n) || at + 8ull * n > data.size())
                return fail("truncated block");
            std::vector<float> left(n), right(n);
            for (auto* channel : { &left, &right })
                for (auto& sample : *channel)
                    read(data, at, sample);
            if (!engine)
                return fail("block before construction");
            engine->process(left.data(), right.data(), static_cast<int>(n));
            output.insert(output.end(), left.begin(), left.end());
            output.insert(output.end(), right.begin(), right.end());
        }
        else
            return fail("unknown operation");
    }
    if (statePath && !(engine && writeAll(statePath, keptValues(engine->getEngine()))))
        return fail(std::string("cannot write ") + statePath);
    return writeAll(outPath, output) ? 0 : fail("cannot write " + outPath);
}

int demo(double rate, const std::string& outPath)
{
    const auto frames = static_cast<std::size_t>(DemoSignal::length(rate));
    std::vector<float> samples(2 * frames);
    DemoSignal::generate(rate, samples.data(), samples.data() + frames);
    return writeAll(outPath, samples) ? 0 : fail("cannot write " + outPath);
}

int renderDemo(char** argv)
{
    const double rate = std::atof(argv[2]);
    const int block = std::atoi(argv[3]);
    const BlockRules::RawValues values{ std::strtof(argv[4], nullptr), std::strtof(argv[5], nullptr),
                                        std::strtof(argv[6], nullptr), std::strtof(argv[7], nullptr) };
    const double tail = std::atof(argv[8]);
    if (block < 1)
        return fail("block must be at least 1");
    const auto demoFrames = static_cast<std::size_t>(DemoSignal::length(rate));
    const auto frames = demoFrames + static_cast<std::size_t>(std::llround(tail * rate));
    std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
    DemoSignal::generate(rate, left.data(), right.data());
    WebEngine engine(rate);
    engine.setParameters(values);
    for (std::size_t done = 0; done < frames;)
    {
        const auto n = std::min(frames - done, static_cast<std::size_t>(block));
        engine.process(left.data() + done, right.data() + done, static_cast<int>(n));
        done += n;
    }
    left.insert(left.end(), right.begin(), right.end());
    return writeAll(argv[9], left) ? 0 : fail(std::string("cannot write ") + argv[9]);
}

int timeBlocks(double rate, long blocks, bool tail)
{
    // As the page's measurement: the Medium Room setting, each block copied in from
    // 64 blocks of noise (or silence, for the tail), processed, and left in place.
    WebEngine engine(rate);
    engine.setParameters({ 0.35f, 0.05f, 0.35f, 0.45f });
    constexpr std::size_t frames = 128, cycle = 64;
    std::vector<float> noise(2 * frames * cycle);
    std::uint32_t seed = 1;
    for (auto& sample : noise)
    {
        seed = seed * 1664525u + 1013904223u;
        sample = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    std::vector<float> left(frames), right(frames);
    const std::vector<float> silence(2 * frames, 0.0f);
    const auto block = [&](long i, bool silent)
    {
        const auto* in = silent ? silence.data() : noise.data() + 2 * frames * (static_cast<std::size_t>(i) % cycle);
        std::copy(in, in + frames, left.begin());
        std::copy(in + frames, in + 2 * frames, right.begin());
        engine.process(left.data(), right.data(), static_cast<int>(frames));
    };
    // Let the delays settle and the caches warm before timing.
    for (long i = 0; i < 2000; ++i)
        block(i, false);
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < blocks; ++i)
        block(i, tail);
    const auto elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f\n", elapsed / static_cast<double>(blocks));
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "run" && (argc == 4 || argc == 5))
        return run(argv[2], argv[3], argc == 5 ? argv[4] : nullptr);
    if (mode == "demo" && argc == 4)
        return demo(std::atof(argv[2]), argv[3]);
    if (mode == "render-demo" && argc == 10)
        return renderDemo(argv);
    if (mode == "time" && (argc == 4 || argc == 5))
    {
        const std::string signal = argc == 5 ? argv[4] : "noise";
        if (signal == "noise" || signal == "tail")
            return timeBlocks(std::atof(argv[2]), std::atol(argv[3]), signal == "tail");
    }
    return fail(
        "usage: run OPS OUT [STATE] | demo RATE OUT | render-demo RATE BLOCK DRY_WET COMB_TIME VARIATION FEEDBACK "
        "TAIL OUT | time RATE BLOCKS [noise|tail]");
}
