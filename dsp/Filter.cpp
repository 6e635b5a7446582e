// Equal-power weights and the filters' set-up; the per-sample steps are inline in
// Filter.h.

#include "Filter.h"

#include <cmath>

namespace zil
{

EqualPowerWeights equalPowerWeights(float amount) noexcept
{
    const float s = 1.0f - amount;
    const auto p = static_cast<float>(2.0 * (static_cast<double>(s) - 0.5));
    return { std::sqrt((p + 1.0f) * 0.5f), std::sqrt((1.0f - p) * 0.5f) };
}

float equalPowerMix(float a, float b, float amount) noexcept
{
    return applyWeights(a, b, equalPowerWeights(amount));
}

namespace Filter
{

Filter::Filter(float lengthSeconds, float delaySeconds)
    : ringBuffer(lengthSeconds, delaySeconds)
    , delayTime(lengthSeconds)
{
}

float Filter::process(float x)
{
    return x;
}

void Filter::prepare(int hostRate, float lengthSeconds, float delaySeconds)
{
    ringBuffer.prepare(hostRate, lengthSeconds, delaySeconds);
    delayTime = lengthSeconds;
}

} // namespace Filter
} // namespace zil
