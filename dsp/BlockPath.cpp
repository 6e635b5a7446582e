// The engine's block entry point: the frame path's operations, reordered by chunk
// of frames. Each chunk sorts the combs: settled ones run as straight loops over
// memory, gliding and frozen ones side by side (CombLanes), the rest frame by frame.

#include "Brackwind.h"
#include "CombLanes.h"
#include "Dispatch.h"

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

BRACKWIND_CLONES void StereoMoorer::processChunk(float* left, float* right, int n)
{
    beforeFirstFrame = false;
    auto& s = scratch;
    const auto count = static_cast<std::size_t>(n);

    for (std::size_t j = 0; j < count; ++j)
    {
        s.dryLeft[j] = finiteOrZero(left[j]);
        s.dryRight[j] = finiteOrZero(right[j]);
    }

    // The all-passes are recursions over one sample of delay: frame by frame,
    // the two channels side by side.
    runAllpasses(n);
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
    const auto feedBack = [&](std::size_t k)
    {
        const float* share = k < combsPerChannel ? s.shareLeft.data() : s.shareRight.data();
        float* out = s.combs[k].data();
        for (std::size_t j = 0; j < count; ++j)
        {
            const float clipped = std::max(std::min(out[j], 1.0f), -1.0f);
            out[j] = share[j] + feedbackWeight * clipped;
        }
    };
    std::array<std::size_t, 2 * combsPerChannel> others{};
    std::size_t otherCount = 0;
    std::array<std::size_t, 2 * combsPerChannel> frozen{};
    std::array<RingBuffer*, 2 * combsPerChannel> frozenRings{};
    std::array<float*, 2 * combsPerChannel> frozenOuts{};
    std::size_t frozenCount = 0;
    std::array<bool, 2 * combsPerChannel> glidingLeft{};
    std::array<float*, 2 * combsPerChannel> glidingOuts{};
    std::array<RingBuffer*, 2 * combsPerChannel> glidingRings{};
    std::size_t glidingCount = 0;
    for (std::size_t k = 0; k < 2 * combsPerChannel; ++k)
    {
        auto& ring = comb(k).ringBuffer;
        if (ring.getState() == RingBuffer::State::Frozen)
        {
            // A frozen loop records nothing: its reads are all there is.
            frozen[frozenCount] = k;
            frozenRings[frozenCount] = &ring;
            frozenOuts[frozenCount++] = s.combs[k].data();
        }
        else if (ring.settledFor(n))
        {
            ring.readSettled(s.combs[k].data(), n);
            feedBack(k);
            ring.writeRunning(s.combs[k].data(), n);
        }
        else if (ring.clearOfWritesFor(n))
        {
            // Gliding (or easing back from a freeze): side by side, see below.
            glidingLeft[glidingCount] = k < combsPerChannel;
            glidingOuts[glidingCount] = s.combs[k].data();
            glidingRings[glidingCount++] = &ring;
        }
        else
        {
            others[otherCount++] = k;
        }
    }
    if (frozenCount > 0)
    {
        CombLanes::readFrozen(frozenRings.data(), static_cast<int>(frozenCount), frozenOuts.data(), n);
        for (std::size_t i = 0; i < frozenCount; ++i)
            feedBack(frozen[i]);
    }
    if (glidingCount > 0)
        CombLanes::runCombs(glidingRings.data(), glidingLeft.data(), static_cast<int>(glidingCount), s.shareLeft.data(),
                            s.shareRight.data(), feedbackWeight, glidingOuts.data(), n);
    for (std::size_t j = 0; j < count; ++j)
        for (std::size_t i = 0; i < otherCount; ++i)
        {
            const std::size_t k = others[i];
            const float share = k < combsPerChannel ? s.shareLeft[j] : s.shareRight[j];
            s.combs[k][j] = comb(k).processWeighted(share, feedbackWeight);
        }

    // Cross-mix, sums and the dry/wet blend, in the frame path's order.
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
        left[j] = applyWeights(s.dryLeft[j], wetLeft, dryWetWeights);
        right[j] = applyWeights(s.dryRight[j], wetRight, dryWetWeights);
    }

    for (std::size_t k = 0; k < combsPerChannel; ++k)
    {
        const float l = s.combs[k][count - 1];
        const float r = s.combs[combsPerChannel + k][count - 1];
        combOutputs[k] = applyWeights(l, r, crossWeightsLeft[k]);
        combOutputs[combsPerChannel + k] = applyWeights(l, r, crossWeightsRight[k]);
    }
}

void StereoMoorer::runAllpasses(int n)
{
    auto& s = scratch;
    const auto count = static_cast<std::size_t>(n);
    RingBuffer& left = allpassLeft.ringBuffer;
    RingBuffer& right = allpassRight.ringBuffer;
    if (!left.followsWriter() || !right.followsWriter())
    {
        for (std::size_t j = 0; j < count; ++j)
        {
            s.shareLeft[j] = allpassLeft.process(s.dryLeft[j]);
            s.shareRight[j] = allpassRight.process(s.dryRight[j]);
        }
        return;
    }

    // Each read is 1 * (the last output) + 0 * (the slot being replaced); the
    // second term is kept, for its zero's sign. A ring shorter than the chunk
    // (host rates of about 33.5 to 42.8 kHz) would have its first slots rewritten
    // before the chunk's last reads: it runs in pieces of at most its length.
    const int piece = std::min(left.getWrapSize(), right.getWrapSize());
    float* oldLeft = s.combs[0].data(); // free until the combs run
    float* oldRight = s.combs[1].data();
    const float gainLeft = allpassLeft.gain;
    const float gainRight = allpassRight.gain;
    for (int done = 0; done < n;)
    {
        const int m = std::min(n - done, piece);
        const float* dryLeft = s.dryLeft.data() + done;
        const float* dryRight = s.dryRight.data() + done;
        float* shareLeft = s.shareLeft.data() + done;
        float* shareRight = s.shareRight.data() + done;
        left.oldSlots(oldLeft, m);
        right.oldSlots(oldRight, m);
        float lastLeft = left.lastWritten();
        float lastRight = right.lastWritten();
        float readLeft = 0.0f;
        float readRight = 0.0f;
        for (int j = 0; j < m; ++j)
        {
            readLeft = lastLeft + 0.0f * oldLeft[j];
            readRight = lastRight + 0.0f * oldRight[j];
            float t = readLeft * gainLeft;
            float u = readRight * gainRight;
            t = t + dryLeft[j];
            u = u + dryRight[j];
            t = t * gainLeft;
            u = u * gainRight;
            lastLeft = readLeft - t;
            lastRight = readRight - u;
            shareLeft[j] = lastLeft;
            shareRight[j] = lastRight;
        }
        left.writeRunning(shareLeft, m);
        right.writeRunning(shareRight, m);
        left.afterReads(m, readLeft);
        right.afterReads(m, readRight);
        done += m;
    }
}

} // namespace zil
