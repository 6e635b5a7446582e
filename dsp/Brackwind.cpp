// The engine's set-up (construction, prepare, parameter updates) and its frame
// path, processStereo. The block path is in BlockPath.cpp.

#include "Brackwind.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>

namespace zil
{

namespace
{
StereoMoorer::CombBank makeCombBank()
{
    using Filter::Comb;
    constexpr float length = StereoMoorer::combLengthSeconds;
    constexpr float delay = StereoMoorer::combDelaySeconds;
    return { { Comb(length, delay), Comb(length, delay), Comb(length, delay), Comb(length, delay), Comb(length, delay),
               Comb(length, delay) } };
}

// Calls step(0), step(1), ... step(N - 1) in this order, written out: the comb
// loops are short and hot, and unrolled they run markedly faster.
template <std::size_t... K, typename Step>
void unrolledImpl(std::index_sequence<K...>, Step&& step)
{
    (step(K), ...);
}

template <std::size_t N, typename Step>
void unrolled(Step&& step)
{
    unrolledImpl(std::make_index_sequence<N>(), std::forward<Step>(step));
}
} // namespace

StereoMoorer::StereoMoorer(Parameters initial)
    : combsLeft(makeCombBank())
    , combsRight(makeCombBank())
    , allpassLeft(allpassSeconds, allpassSeconds)
    , allpassRight(allpassSeconds, allpassSeconds)
    , parameters(initial)
    , previousParameters(initial)
{
    apply(initial, true);
    allpassLeft.gain = allpassGain(allpassLeft.delayTime);
    allpassRight.gain = allpassGain(allpassRight.delayTime);
}

void StereoMoorer::prepare(int hostRate)
{
    allpassLeft.prepare(hostRate, allpassSeconds, allpassSeconds);
    allpassRight.prepare(hostRate, allpassSeconds, allpassSeconds);
    for (auto* bank : { &combsLeft, &combsRight })
        for (auto& comb : *bank)
            comb.prepare(hostRate, combLengthSeconds, combDelaySeconds);

    beforeFirstFrame = true;
    apply(parameters, true);
}

void StereoMoorer::updateParameters(Parameters p)
{
    apply(p, false);
}

void StereoMoorer::apply(const Parameters& p, bool inFull)
{
    // Unequal comparison: a NaN on either side counts as a change.
    const bool feedbackChanged = inFull || p.feedback != previousParameters.feedback;
    const bool freezeChanged = inFull || p.freeze != previousParameters.freeze;
    const bool combTimeChanged = inFull || p.combTime != previousParameters.combTime;
    const bool variationChanged = inFull || p.variation != previousParameters.variation;
    const bool dryWetChanged = inFull || p.dryWet != previousParameters.dryWet;

    parameters = p;

    if (feedbackChanged)
    {
        for (auto* bank : { &combsLeft, &combsRight })
            for (auto& comb : *bank)
                comb.gain = p.feedback;
        combWeights = equalPowerWeights(p.feedback);
    }

    // Once running, freezing comes first: each comb measures its loop delay before
    // a new target arrives. Before the first frame the readers are placed on their
    // targets first, so that a freeze measures the delay it will really loop.
    const bool retarget = combTimeChanged || variationChanged;
    if (retarget && beforeFirstFrame)
        retargetCombs(p, true);

    if (freezeChanged)
        for (auto* bank : { &combsLeft, &combsRight })
            for (auto& comb : *bank)
                comb.ringBuffer.setFreeze(p.freeze);

    if (retarget && !beforeFirstFrame)
        retargetCombs(p, false);

    if (variationChanged)
        updateCrossMix(p);

    if (dryWetChanged)
        dryWetWeights = equalPowerWeights(p.dryWet);

    previousParameters = p;
}

void StereoMoorer::retargetCombs(const Parameters& p, bool place)
{
    // Neighbouring combs differ by the factor 1 + spread; the left bank starts
    // 0.03 * variation seconds later, which sets the channels apart.
    const double spread = static_cast<double>(p.variation + 1.0f) / 10.0;
    const auto leftStart =
        static_cast<float>(static_cast<double>(p.variation) * 0.03 + static_cast<double>(p.combTime));
    retargetBank(combsLeft, leftStart, spread, place);
    retargetBank(combsRight, p.combTime, spread, place);
}

void StereoMoorer::retargetBank(CombBank& bank, float startTime, double spread, bool place)
{
    float t = startTime;
    for (auto& comb : bank)
    {
        auto& ring = comb.ringBuffer;
        const float samples = (static_cast<float>(ring.getSampleRate()) / 1000.0f) * (t * 1000.0f);
        const int target = combTarget(samples, ring.getWrapSize());
        if (place)
            ring.placeAtTargetDelay(target);
        else
            ring.setTargetDelay(target);
        comb.delayTime = t;
        t = static_cast<float>(static_cast<double>(t) * spread + static_cast<double>(t));
    }
}

int StereoMoorer::combTarget(float samples, int wrapSize)
{
    // At host rates below about 501 Hz a ring is shorter than the minimum delay;
    // there the whole ring is the only choice (wrapSize - 1, at least 1), so a
    // target always stays inside the buffer.
    const int highest = std::max(wrapSize - 1, 1);
    const int lowest = std::min(minimumCombDelay, highest);
    float limited = samples;
    if (!(limited <= static_cast<float>(highest))) // NaN as well, so the int conversion is defined
        limited = static_cast<float>(highest);
    if (limited < static_cast<float>(lowest))
        limited = static_cast<float>(lowest);
    return static_cast<int>(limited);
}

void StereoMoorer::updateCrossMix(const Parameters& p)
{
    // Pairs 0 and 1 never cross; pairs 2 to 5 cross by variation * 1.1^j.
    float amount = p.variation;
    for (std::size_t j = 0; j < 4; ++j)
    {
        float limited = amount > 1.0f ? 1.0f : amount;
        limited = limited < 0.0f ? 0.0f : limited;
        crossMix[2 + j] = limited;
        amount = static_cast<float>(static_cast<double>(amount) * 1.1);
    }

    for (std::size_t i = 0; i < crossMix.size(); ++i)
    {
        crossWeightsLeft[i] = equalPowerWeights(crossMix[i]);
        crossWeightsRight[i] = equalPowerWeights(1.0f - crossMix[i]);
    }
}

float StereoMoorer::allpassGain(float delayTime)
{
    const auto exponent = static_cast<float>(static_cast<double>(delayTime) * -60.0 / static_cast<double>(0.9f));
    static_assert(std::is_same_v<decltype(std::pow(10.0f, exponent)), float>, "single-precision power expected");
    return std::pow(10.0f, exponent / 20.0f);
}

std::array<float, 2> StereoMoorer::processStereo(std::array<float, 2> in)
{
    beforeFirstFrame = false;
    const float dryLeft = finiteOrZero(in[0]);
    const float dryRight = finiteOrZero(in[1]);

    const float allpassLeftOut = allpassLeft.process(dryLeft);
    const float allpassRightOut = allpassRight.process(dryRight);
    allpassOutputs = { allpassLeftOut, allpassRightOut };

    // Comb and Allpass are final, so these calls bind statically and inline. All
    // combs of a bank share the input's weighted share and the feedback weight.
    const float feedbackWeight = combWeights.second;
    const float leftShare = flushed::multiply(combWeights.first, allpassLeftOut);
    const float rightShare = flushed::multiply(combWeights.first, allpassRightOut);
    std::array<float, combsPerChannel> left;
    unrolled<combsPerChannel>([&](std::size_t k)
                              { left[k] = combsLeft[k].processWeighted(leftShare, feedbackWeight); });

    // Each right comb is cross-mixed with its left partner and summed as soon as
    // it is known: the same operations in the same order as mixing and summing
    // afterwards, but the values stay in registers.
    float wetLeft = 0.0f;
    float wetRight = 0.0f;
    unrolled<combsPerChannel>(
        [&](std::size_t k)
        {
            const float r = combsRight[k].processWeighted(rightShare, feedbackWeight);
            const float l = left[k];
            const float mixedLeft = applyWeights(l, r, crossWeightsLeft[k]);
            const float mixedRight = applyWeights(l, r, crossWeightsRight[k]);
            combOutputs[k] = mixedLeft;
            combOutputs[combsPerChannel + k] = mixedRight;
            wetLeft = flushed::add(wetLeft, mixedLeft);
            wetRight = flushed::add(wetRight, mixedRight);
        });
    wetLeft = flushed::divide(wetLeft, -6.0f);
    wetRight = flushed::divide(wetRight, -6.0f);

    return { applyWeights(dryLeft, wetLeft, dryWetWeights), applyWeights(dryRight, wetRight, dryWetWeights) };
}

} // namespace zil
