// The engine's block entry point: the frame path's operations, reordered by chunk
// of frames so that settled delay lines run as straight loops over memory.

#include "Brackwind.h"

#include <algorithm>

namespace zil
{

void StereoMoorer::process(float* left, float* right, int numFrames)
{
    for (int done = 0; done < numFrames;)
    {
        const int n = std::min(numFrames - done, maxChunk);
        processChunk(left + done, right + done, n);
        done += n;
    }
}

void StereoMoorer::processChunk(float* left, float* right, int n)
{
    beforeFirstFrame = false;
    auto& s = scratch;
    const auto count = static_cast<std::size_t>(n);

    for (std::size_t j = 0; j < count; ++j)
    {
        s.dryLeft[j] = finiteOrZero(left[j]);
        s.dryRight[j] = finiteOrZero(right[j]);
    }

    // The all-passes are short recursions (one sample of delay): frame by frame.
    for (std::size_t j = 0; j < count; ++j)
        s.shareLeft[j] = allpassLeft.process(s.dryLeft[j]);
    for (std::size_t j = 0; j < count; ++j)
        s.shareRight[j] = allpassRight.process(s.dryRight[j]);
    allpassOutputs = { s.shareLeft[count - 1], s.shareRight[count - 1] };

    // Each comb's input share, as the frame path forms it once per frame.
    const float inputWeight = combWeights.first;
    const float feedbackWeight = combWeights.second;
    for (std::size_t j = 0; j < count; ++j)
    {
        s.shareLeft[j] = inputWeight * s.shareLeft[j];
        s.shareRight[j] = inputWeight * s.shareRight[j];
    }

    // The combs do not depend on one another within a frame, so each can run its
    // whole chunk at once. A settled comb (speed 1, no read of this chunk's
    // writes) is a straight loop; the others run frame by frame, side by side.
    const auto comb = [this](std::size_t k) -> Filter::Comb&
    { return k < combsPerChannel ? combsLeft[k] : combsRight[k - combsPerChannel]; };
    std::array<std::size_t, 2 * combsPerChannel> others{};
    std::size_t otherCount = 0;
    for (std::size_t k = 0; k < 2 * combsPerChannel; ++k)
    {
        auto& ring = comb(k).ringBuffer;
        if (!ring.settledFor(n))
        {
            others[otherCount++] = k;
            continue;
        }
        const float* share = k < combsPerChannel ? s.shareLeft.data() : s.shareRight.data();
        float* out = s.combs[k].data();
        ring.readSettled(out, n);
        for (std::size_t j = 0; j < count; ++j)
        {
            const float clipped = std::max(std::min(out[j], 1.0f), -1.0f);
            out[j] = share[j] + feedbackWeight * clipped;
        }
        ring.writeRunning(out, n);
    }
    for (std::size_t j = 0; j < count; ++j)
        for (std::size_t i = 0; i < otherCount; ++i)
        {
            const std::size_t k = others[i];
            const float share = k < combsPerChannel ? s.shareLeft[j] : s.shareRight[j];
            s.combs[k][j] = comb(k).processWeighted(share, feedbackWeight);
        }

    // Cross-mix, sums and the dry/wet blend, in the frame path's order.
    float* __restrict outLeft = left;
    float* __restrict outRight = right;
    for (std::size_t j = 0; j < count; ++j)
    {
        float wetLeft = 0.0f;
        float wetRight = 0.0f;
        for (std::size_t k = 0; k < combsPerChannel; ++k)
        {
            const float l = s.combs[k][j];
            const float r = s.combs[combsPerChannel + k][j];
            wetLeft = wetLeft + applyWeights(l, r, crossWeightsLeft[k]);
            wetRight = wetRight + applyWeights(l, r, crossWeightsRight[k]);
        }
        wetLeft = wetLeft / -6.0f;
        wetRight = wetRight / -6.0f;
        outLeft[j] = applyWeights(s.dryLeft[j], wetLeft, dryWetWeights);
        outRight[j] = applyWeights(s.dryRight[j], wetRight, dryWetWeights);
    }

    for (std::size_t k = 0; k < combsPerChannel; ++k)
    {
        const float l = s.combs[k][count - 1];
        const float r = s.combs[combsPerChannel + k][count - 1];
        combOutputs[k] = applyWeights(l, r, crossWeightsLeft[k]);
        combOutputs[combsPerChannel + k] = applyWeights(l, r, crossWeightsRight[k]);
    }
}

} // namespace zil
