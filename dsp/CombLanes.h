#pragma once

// Lanes of many delay lines advanced together: the comb bank's kernels for the
// block path's combs that cannot run as a straight loop over memory. A gliding,
// easing or frozen reader changes its speed on every frame, so each of its reads
// depends on the frame before; but the twelve combs do not depend on one another,
// so their readers' recursions run side by side, one comb per vector lane (four
// lanes in the baseline build, eight with AVX2), with the frame path's operations
// lane by lane and so with its bits.

#include "Nonblocking.h"
#include "RingBuffer.h"

namespace zil
{

class CombLanes
{
public:
    CombLanes() = delete;

    // n reads of frozen loops, side by side: the rings must all be Frozen.
    // outs[i][j] receives ring i's j-th read.
    static void readFrozen(RingBuffer* const* rings, int count, float* const* outs,
                           int n) noexcept BRACKWIND_NONBLOCKING;

    // Feedback combs (see Filter::Comb) over rings that are clearOfWritesFor(n),
    // side by side, frame by frame: ring i's read r becomes share[j] +
    // feedbackWeight * clip(r), share being shareLeft or shareRight as left[i]
    // says; written to outs[i][j] and, after the reads, into the ring.
    static void runCombs(RingBuffer* const* rings, const bool* left, int count, const float* shareLeft,
                         const float* shareRight, float feedbackWeight, float* const* outs,
                         int n) noexcept BRACKWIND_NONBLOCKING;

private:
    // The readers' recursion of runCombs, width rings side by side: it leaves ring
    // i's next n read positions in outs[i]. A baseline build and, where the machine
    // has them, a build with wider vectors (the same operations).
    template <int width>
    static void glideReaders(RingBuffer* const* rings, int count, float* const* outs,
                             int n) noexcept BRACKWIND_NONBLOCKING;
    static void glideReadersWide(RingBuffer* const* rings, int count, float* const* outs,
                                 int n) noexcept BRACKWIND_NONBLOCKING;
    // The comb reads of runCombs on one ring: io holds the n read positions and
    // receives the n comb outputs; returns the last read.
    template <int width>
    static float readCombsAt(const RingBuffer& ring, float* io, const float* share, float feedbackWeight,
                             int n) noexcept BRACKWIND_NONBLOCKING;
    static float readCombsAtWide(const RingBuffer& ring, float* io, const float* share, float feedbackWeight,
                                 int n) noexcept BRACKWIND_NONBLOCKING;
};

} // namespace zil
