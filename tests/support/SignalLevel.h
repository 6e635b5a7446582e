#pragma once

// Test signals and the levels of rendered audio, for the tests that listen to the
// reverb at every level (engine, processor, bundle, renderer).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace brackwind::level
{

constexpr double pi = 3.14159265358979323846;

// Amplitude in dB (0 dB: a full-scale sine) of frequency f in x[0, n), measured
// through a Hann window with the Goertzel recurrence.
inline double toneDb(const float* x, std::size_t n, double f, double rate)
{
    const double coefficient = 2.0 * std::cos(2.0 * pi * f / rate);
    const auto length = static_cast<double>(n);
    double s1 = 0.0;
    double s2 = 0.0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / length);
        const double s0 = static_cast<double>(x[i]) * hann + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = std::max(s1 * s1 + s2 * s2 - coefficient * s1 * s2, 0.0);
    const double amplitude = 2.0 * std::sqrt(power) / (length * 0.5);
    return 20.0 * std::log10(amplitude + 1e-30);
}

// RMS level of x[0, n) in dB re full scale.
inline double rmsDb(const float* x, std::size_t n)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * static_cast<double>(x[i]);
    return 10.0 * std::log10(sum / static_cast<double>(std::max<std::size_t>(n, 1)) + 1e-30);
}

// A sine of amplitude 0.5 at frequency f, sample n.
inline float sine(double f, double rate, std::size_t n)
{
    return static_cast<float>(0.5 * std::sin(2.0 * pi * f * static_cast<double>(n) / rate));
}

// Reproducible noise in [-0.5, 0.5).
inline std::vector<float> noise(std::size_t length, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-0.5f, 0.5f);
    std::vector<float> samples(length);
    for (auto& s : samples)
        s = distribution(generator);
    return samples;
}

} // namespace brackwind::level
