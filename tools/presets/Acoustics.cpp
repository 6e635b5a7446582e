/*
 * Computes room-acoustics figures of a stereo impulse response. reverberationTime sums the energy
 * of both channels backwards into a Schroeder curve in dB, then finds where the curve first
 * reaches -5 dB and -35 dB (or -25 dB). A least-squares line between those points gives a slope,
 * which is turned into a 60 dB decay time. stereoWidth accumulates mid, side and cross-channel
 * energies from a start sample and reduces them to two ratios.
 */
#include "Acoustics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace presets
{
namespace
{
constexpr double fitStartDb = -5.0;
constexpr double fitEndDb = -35.0;
constexpr double shortFitEndDb = -25.0;
// The end of the data bends Schroeder's curve down; fits stay clear of it.
constexpr double usableFraction = 0.8;

// Slope in dB per second of a least-squares line through curve[first..last].
double fittedSlope(const std::vector<double>& curveDb, std::size_t first, std::size_t last, double sampleRate)
{
    double sumT = 0.0, sumY = 0.0, sumTT = 0.0, sumTY = 0.0;
    const auto count = static_cast<double>(last - first + 1);
    for (auto n = first; n <= last; ++n)
    {
        const double t = static_cast<double>(n) / sampleRate;
        sumT += t;
        sumY += curveDb[n];
        sumTT += t * t;
        sumTY += t * curveDb[n];
    }
    const double denominator = count * sumTT - sumT * sumT;
    // With a single point the denominator is zero, and the slope of 0 is then rejected by the
    // caller.
    return denominator > 0.0 ? (count * sumTY - sumT * sumY) / denominator : 0.0;
}
} // namespace

std::optional<double> reverberationTime(const std::vector<float>& left, const std::vector<float>& right,
                                        double sampleRate)
{
    const auto length = std::min(left.size(), right.size());
    if (length < 2 || !(sampleRate > 0.0))
        return std::nullopt;

    // Schroeder: the energy still to come from each sample on, relative to the total.
    std::vector<double> remaining(length);
    double sum = 0.0;
    // Going backwards, each entry holds the energy from that sample to the end, so remaining[0]
    // equals the total and the curve starts at 0 dB and never rises.
    for (auto n = length; n-- > 0;)
    {
        sum += static_cast<double>(left[n]) * left[n] + static_cast<double>(right[n]) * right[n];
        remaining[n] = sum;
    }
    // This rejects silence and also NaN or infinite samples, which would poison every later value.
    if (!(sum > 0.0) || !std::isfinite(sum))
        return std::nullopt;
    std::vector<double> curveDb(length);
    for (std::size_t n = 0; n < length; ++n)
        curveDb[n] = remaining[n] > 0.0 ? 10.0 * std::log10(remaining[n] / sum) : -1000.0;

    const auto firstAtOrBelow = [&](double db)
    {
        // Returns length when the curve never reaches db, which the usable check then rejects.
        return static_cast<std::size_t>(
            std::find_if(curveDb.begin(), curveDb.end(), [db](double v) { return v <= db; }) - curveDb.begin());
    };
    const auto usable = static_cast<std::size_t>(usableFraction * static_cast<double>(length));
    const auto start = firstAtOrBelow(fitStartDb);
    auto end = firstAtOrBelow(fitEndDb);
    // For 48000 samples, usable is 38400; if -35 dB is first reached at sample 40000, the fit ends
    // at the -25 dB crossing instead.
    if (end >= usable)
        end = firstAtOrBelow(shortFitEndDb);
    if (end >= usable || end <= start)
        return std::nullopt;

    const double slope = fittedSlope(curveDb, start, end, sampleRate);
    if (!(slope < 0.0))
        return std::nullopt;
    // A fitted slope of -30 dB per second gives 60 / 30 = 2 seconds.
    return -60.0 / slope;
}

StereoWidth stereoWidth(const std::vector<float>& left, const std::vector<float>& right, std::size_t start)
{
    double mid = 0.0, side = 0.0, ll = 0.0, rr = 0.0, lr = 0.0;
    const auto length = std::min(left.size(), right.size());
    for (auto n = start; n < length; ++n)
    {
        const double l = left[n], r = right[n];
        // Mid and side are (l+r)/2 and (l-r)/2 squared. For l = 1 and r = 0.5 that gives 0.5625
        // and 0.0625, a ratio of 1/9.
        mid += (l + r) * (l + r) * 0.25;
        side += (l - r) * (l - r) * 0.25;
        ll += l * l;
        rr += r * r;
        lr += l * r;
    }
    StereoWidth width;
    if (mid > 0.0)
        width.sideToMid = side / mid;
    else if (side > 0.0)
        width.sideToMid = std::numeric_limits<double>::infinity();
    // If either channel is silent, the correlation keeps its default of 1.
    if (ll > 0.0 && rr > 0.0)
        width.correlation = lr / std::sqrt(ll * rr);
    return width;
}
} // namespace presets
