// The engine's block entry point: the frame path's operations, reordered by chunk
// of frames. Each chunk sorts the combs: settled ones run as straight loops over
// memory, gliding and frozen ones side by side (CombLanes), the rest frame by frame.

#include "Brackwind.h"
#include "CombLanes.h"
#include "Dispatch.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>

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

    // Each comb's input share, as the frame path forms it once per frame: plain where
    // the products cannot come near the subnormal range (flushed::signalFloor).
    const float inputWeight = combWeights.first;
    const float feedbackWeight = combWeights.second;
    const auto formShares = [&](auto ops)
    {
        using Ops = decltype(ops);
        for (std::size_t j = 0; j < count; ++j)
        {
            s.shareLeft[j] = Ops::multiply(inputWeight, s.shareLeft[j]);
            s.shareRight[j] = Ops::multiply(inputWeight, s.shareRight[j]);
        }
    };
    const std::uint32_t shareFloor = flushed::signalFloor(inputWeight);
    if (flushed::mayUnderflow(s.shareLeft.data(), count, shareFloor) ||
        flushed::mayUnderflow(s.shareRight.data(), count, shareFloor))
        formShares(flushed::Flushing{});
    else
        formShares(flushed::Plain{});

    // The combs do not depend on one another within a frame, so each can run its
    // whole chunk at once. A settled comb (speed 1, no read of this chunk's
    // writes) is a straight loop; the others run frame by frame, side by side.
    const auto comb = [this](std::size_t k) -> Filter::Comb&
    { return k < combsPerChannel ? combsLeft[k] : combsRight[k - combsPerChannel]; };
    const auto feedBackWith = [&](auto ops, const float* share, float* out)
    {
        using Ops = decltype(ops);
        for (std::size_t j = 0; j < count; ++j)
        {
            const float clipped = std::max(std::min(out[j], 1.0f), -1.0f);
            out[j] = Ops::add(share[j], Ops::multiply(feedbackWeight, clipped));
        }
    };
    // The product is zero or far above the subnormal range when the reads are (see
    // flushed::signalFloor), and then its sum with any share is zero or normal.
    const std::uint32_t readFloor = flushed::signalFloor(feedbackWeight);
    const auto feedBack = [&](std::size_t k)
    {
        const float* share = k < combsPerChannel ? s.shareLeft.data() : s.shareRight.data();
        float* out = s.combs[k].data();
        if (flushed::mayUnderflow(out, count, readFloor))
            feedBackWith(flushed::Flushing{}, share, out);
        else
            feedBackWith(flushed::Plain{}, share, out);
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
    if constexpr (!flushed::inSoftware)
    {
        for (std::size_t j = 0; j < count; ++j)
        {
            float sumLeft = 0.0f;
            float sumRight = 0.0f;
            for (std::size_t k = 0; k < combsPerChannel; ++k)
            {
                const float l = s.combs[k][j];
                const float r = s.combs[combsPerChannel + k][j];
                sumLeft = sumLeft + applyWeights(l, r, crossWeightsLeft[k]);
                sumRight = sumRight + applyWeights(l, r, crossWeightsRight[k]);
            }
            left[j] = applyWeights(s.dryLeft[j], sumLeft / -6.0f, dryWetWeights);
            right[j] = applyWeights(s.dryRight[j], sumRight / -6.0f, dryWetWeights);
        }
    }
    else
    {
        // In software, pair by pair into sums in the scratch (free once the combs have
        // run: the compiler sees loops over the scratch alone and vectorises them),
        // each pair plain where its two combs and weights allow it
        // (flushed::signalFloor): in a tail the combs decay at different rates, and the
        // quick ones reach zero long before the slow ones. The sums are plain when
        // every pair is.
        float* wetLeft = s.shareLeft.data();
        float* wetRight = s.shareRight.data();
        // A loop, not std::fill: in a native build this branch is discarded, so no
        // std::fill would be instantiated here, and clang's nonblocking check, which
        // still walks the branch, would find a call it cannot see into.
        for (std::size_t j = 0; j < count; ++j)
        {
            wetLeft[j] = 0.0f;
            wetRight[j] = 0.0f;
        }
        std::array<bool, combsPerChannel> pairMayUnderflow{};
        bool anyMayUnderflow = false;
        for (std::size_t k = 0; k < combsPerChannel; ++k)
        {
            const bool may =
                flushed::mayUnderflow(s.combs[k].data(), count,
                                      flushed::signalFloor(crossWeightsLeft[k].first, crossWeightsRight[k].first)) ||
                flushed::mayUnderflow(s.combs[combsPerChannel + k].data(), count,
                                      flushed::signalFloor(crossWeightsLeft[k].second, crossWeightsRight[k].second));
            pairMayUnderflow[k] = may;
            anyMayUnderflow = anyMayUnderflow || may;
        }
        const auto pairWith = [&](auto ops, auto sums, std::size_t k)
        {
            using Ops = decltype(ops);
            using Sums = decltype(sums);
            const float* l = s.combs[k].data();
            const float* r = s.combs[combsPerChannel + k].data();
            for (std::size_t j = 0; j < count; ++j)
            {
                wetLeft[j] = Sums::add(wetLeft[j], applyWeights<Ops>(l[j], r[j], crossWeightsLeft[k]));
                wetRight[j] = Sums::add(wetRight[j], applyWeights<Ops>(l[j], r[j], crossWeightsRight[k]));
            }
        };
        for (std::size_t k = 0; k < combsPerChannel; ++k)
        {
            if (!anyMayUnderflow)
                pairWith(flushed::Plain{}, flushed::Plain{}, k);
            else if (!pairMayUnderflow[k])
                pairWith(flushed::Plain{}, flushed::Flushing{}, k);
            else
                pairWith(flushed::Flushing{}, flushed::Flushing{}, k);
        }
        // The blend of whole chunks, plain where it may be: the wet sums lose up to
        // three octaves in the division by 6 before they meet their weight.
        const auto blendWith = [&](auto ops)
        {
            using Ops = decltype(ops);
            for (std::size_t j = 0; j < count; ++j)
            {
                left[j] = applyWeights<Ops>(s.dryLeft[j], Ops::divide(wetLeft[j], -6.0f), dryWetWeights);
                right[j] = applyWeights<Ops>(s.dryRight[j], Ops::divide(wetRight[j], -6.0f), dryWetWeights);
            }
        };
        const std::uint32_t dryFloor = flushed::signalFloor(dryWetWeights.first);
        const std::uint32_t wetFloor = flushed::signalFloor(dryWetWeights.second, 3);
        if (flushed::mayUnderflow(wetLeft, count, wetFloor) || flushed::mayUnderflow(wetRight, count, wetFloor) ||
            flushed::mayUnderflow(s.dryLeft.data(), count, dryFloor) ||
            flushed::mayUnderflow(s.dryRight.data(), count, dryFloor))
            blendWith(flushed::Flushing{});
        else
            blendWith(flushed::Plain{});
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
    // second term is kept, for its zero's sign (and neither can be subnormal). A
    // ring shorter than the chunk (host rates of about 33.5 to 42.8 kHz) would have
    // its first slots rewritten before the chunk's last reads: it runs in pieces of
    // at most its length.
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
        float readLeft = 0.0f;
        float readRight = 0.0f;
        // The piece with the operations of Ops; returns flushed::mayDiffer over its
        // results (0 natively), so that a plain run can be checked without putting
        // the check on the recursion's chain of dependent operations.
        const auto recurse = [&](auto ops)
        {
            using Ops = decltype(ops);
            float lastLeft = left.lastWritten();
            float lastRight = right.lastWritten();
            std::uint32_t mayDiffer = 0;
            for (int j = 0; j < m; ++j)
            {
                readLeft = lastLeft + 0.0f * oldLeft[j];
                readRight = lastRight + 0.0f * oldRight[j];
                const float t1 = Ops::multiply(readLeft, gainLeft);
                const float u1 = Ops::multiply(readRight, gainRight);
                const float t2 = Ops::add(t1, dryLeft[j]);
                const float u2 = Ops::add(u1, dryRight[j]);
                const float t3 = Ops::multiply(t2, gainLeft);
                const float u3 = Ops::multiply(u2, gainRight);
                lastLeft = Ops::subtract(readLeft, t3);
                lastRight = Ops::subtract(readRight, u3);
                shareLeft[j] = lastLeft;
                shareRight[j] = lastRight;
                if constexpr (flushed::inSoftware && std::is_same_v<Ops, flushed::Plain>)
                    mayDiffer |= flushed::mayDiffer(t1) | flushed::mayDiffer(u1) | flushed::mayDiffer(t2) |
                                 flushed::mayDiffer(u2) | flushed::mayDiffer(t3) | flushed::mayDiffer(u3) |
                                 flushed::mayDiffer(lastLeft) | flushed::mayDiffer(lastRight);
            }
            return mayDiffer;
        };
        // In software the plain run comes first: in a tail the all-passes fall to
        // zero within a few dozen samples, so a flushed run is rarely needed.
        if (!flushed::inSoftware || recurse(flushed::Plain{}) != 0)
            recurse(flushed::Flushing{});
        left.writeRunning(shareLeft, m);
        right.writeRunning(shareRight, m);
        left.afterReads(m, readLeft);
        right.afterReads(m, readRight);
        done += m;
    }
}

} // namespace zil
