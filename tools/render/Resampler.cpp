#include "Resampler.h"

#include "RenderError.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace render
{
namespace
{
// A Kaiser-windowed sinc of zeroCrossings lobes on each side (about 90 dB of
// stopband), tabulated at tableSteps points per lobe and read with linear
// interpolation.
class SincKernel
{
public:
    static constexpr int zeroCrossings = 64;

    SincKernel()
        : table(static_cast<size_t>(zeroCrossings * tableSteps + 2))
    {
        constexpr double beta = 8.6;
        for (size_t i = 0; i < table.size(); ++i)
        {
            const double x = static_cast<double>(i) / tableSteps;
            const double edge = x / zeroCrossings;
            const double window = edge < 1.0 ? besselI0(beta * std::sqrt(1.0 - edge * edge)) / besselI0(beta) : 0.0;
            const double sinc =
                x == 0.0 ? 1.0 : std::sin(juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
            table[i] = sinc * window;
        }
    }

    // The kernel at x lobes from its centre.
    double operator()(double x) const
    {
        const double position = std::abs(x) * tableSteps;
        const auto index = static_cast<size_t>(position);
        if (index + 1 >= table.size())
            return 0.0;
        const double fraction = position - static_cast<double>(index);
        return table[index] + fraction * (table[index + 1] - table[index]);
    }

private:
    static constexpr int tableSteps = 512;

    static double besselI0(double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 50; ++k)
        {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    std::vector<double> table;
};
} // namespace

juce::AudioBuffer<float> resample(const juce::AudioBuffer<float>& input, double fromRate, double toRate)
{
    const double step = fromRate / toRate; // input samples per output sample
    const auto outputLength = std::llround(input.getNumSamples() / step);
    if (outputLength > std::numeric_limits<int>::max())
        throw RenderError("the input is too long to resample to " + std::to_string(std::lround(toRate)) + " Hz");

    // Bandwidth as a fraction of the input's Nyquist frequency: all of it going up,
    // a little under the new Nyquist frequency going down (the kernel's transition
    // band then ends about there).
    const double bandwidth = step <= 1.0 ? 1.0 : 0.92 / step;
    const double reach = SincKernel::zeroCrossings / bandwidth; // input samples on each side
    static const SincKernel kernel;

    const int inputLength = input.getNumSamples();
    juce::AudioBuffer<float> output(input.getNumChannels(), static_cast<int>(outputLength));
    for (int channel = 0; channel < input.getNumChannels(); ++channel)
    {
        const float* in = input.getReadPointer(channel);
        float* out = output.getWritePointer(channel);
        for (int n = 0; n < output.getNumSamples(); ++n)
        {
            const double centre = n * step;
            const int first = std::max(0, static_cast<int>(std::ceil(centre - reach)));
            const int last = std::min(inputLength - 1, static_cast<int>(std::floor(centre + reach)));
            double sum = 0.0;
            for (int k = first; k <= last; ++k)
                sum += in[k] * kernel((centre - k) * bandwidth);
            out[n] = static_cast<float>(sum * bandwidth);
        }
    }
    return output;
}
} // namespace render
