#include "DemoSignal.h"

#include <cmath>

namespace render
{
namespace
{
struct Burst
{
    double time;  // seconds
    float pan;    // 0 left, 1 right
    double decay; // seconds for the envelope to fall by 1/e
    float gain;
};

// A short rhythm, then a pause for the tone, then one more hit to end on.
constexpr Burst bursts[] = {
    { 0.000, 0.2f, 0.030, 0.8f },  { 0.250, 0.8f, 0.020, 0.6f }, { 0.500, 0.35f, 0.050, 0.8f },
    { 0.750, 0.65f, 0.015, 0.5f }, { 0.875, 0.5f, 0.015, 0.4f }, { 1.000, 0.5f, 0.080, 0.9f },
    { 3.400, 0.5f, 0.060, 0.8f },
};

constexpr double toneStart = 1.75;
constexpr double toneLength = 1.25;
constexpr double toneFrequency = 330.0;

void addPanned(juce::AudioBuffer<float>& buffer, int index, float sample, float pan)
{
    const auto angle = pan * juce::MathConstants<float>::halfPi;
    buffer.addSample(0, index, sample * std::cos(angle));
    buffer.addSample(1, index, sample * std::sin(angle));
}
} // namespace

juce::AudioBuffer<float> makeDemoSignal(double sampleRate)
{
    const int length = juce::roundToInt(demoSeconds * sampleRate);
    juce::AudioBuffer<float> demo(2, length);
    demo.clear();

    // Fixed seed: the README's demo sounds the same on every machine.
    juce::Random random(0x6272616b);
    for (const auto& burst : bursts)
    {
        const int start = juce::roundToInt(burst.time * sampleRate);
        const int end = std::min(length, start + juce::roundToInt(8.0 * burst.decay * sampleRate));
        for (int i = start; i < end; ++i)
        {
            const double t = (i - start) / sampleRate;
            const auto envelope = static_cast<float>(std::exp(-t / burst.decay));
            addPanned(demo, i, burst.gain * envelope * (2.0f * random.nextFloat() - 1.0f), burst.pan);
        }
    }

    // A plucked-string-like tone: three harmonics under an exponential decay, with
    // short ramps at both ends so it starts and stops without clicks.
    const int toneBegin = juce::roundToInt(toneStart * sampleRate);
    const int toneSamples = juce::roundToInt(toneLength * sampleRate);
    const double ramp = 0.01;
    for (int n = 0; n < toneSamples && toneBegin + n < length; ++n)
    {
        const double t = n / sampleRate;
        const double edges = std::min({ 1.0, t / ramp, (toneLength - t) / ramp });
        const double envelope = edges * std::exp(-t / 0.5);
        const double phase = juce::MathConstants<double>::twoPi * toneFrequency * t;
        const double wave = std::sin(phase) + 0.5 * std::sin(2.0 * phase) + 0.25 * std::sin(3.0 * phase);
        addPanned(demo, toneBegin + n, static_cast<float>(0.35 * envelope * wave), 0.5f);
    }
    return demo;
}
} // namespace render
