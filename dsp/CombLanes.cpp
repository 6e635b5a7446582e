// Lanes of many delay lines advanced together (see CombLanes.h): the frozen loops'
// reads, and the gliding readers' recursion followed by each comb's reads. Each
// has a baseline build and an AVX2 build, and the loader picks one.

#include "CombLanes.h"

#include "Dispatch.h"
#include "FlushedArithmetic.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#ifdef BRACKWIND_WIDE
#include <immintrin.h>
#endif

namespace zil
{

namespace
{
// Four lanes of floats and of ints (GCC and Clang vector extensions: SSE2 on
// x86-64, with the scalar operations' IEEE results lane by lane).
using Lanes = float __attribute__((vector_size(16)));
using IntLanes = int __attribute__((vector_size(16)));
constexpr int laneCount = 4;

// The same for a given number of lanes.
template <int width>
struct VectorsOf;
template <>
struct VectorsOf<laneCount>
{
    using Floats = Lanes;
    using Ints = IntLanes;
};
template <>
struct VectorsOf<2 * laneCount>
{
    using Floats = float __attribute__((vector_size(32)));
    using Ints = int __attribute__((vector_size(32)));
};

#ifdef BRACKWIND_WIDE
// Whether this machine runs the wide builds (asked once, at load time).
const bool hasWideVectors = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif
} // namespace

BRACKWIND_CLONES void CombLanes::readFrozen(RingBuffer* const* rings, int count, float* const* outs, int n) noexcept
{
    using Doubles = double __attribute__((vector_size(32)));
    constexpr int maxGroups = 3; // twelve combs
    const int groups = (count + laneCount - 1) / laneCount;
    Lanes position[maxGroups];
    Lanes speed[maxGroups];
    Lanes wrapAt[maxGroups];
    Lanes gainSpeed[maxGroups];
    Lanes gain[maxGroups];
    Doubles goalShare[maxGroups];
    IntLanes wrapIndex[maxGroups];
    const float* slots[maxGroups * laneCount];
    for (int l = 0; l < groups * laneCount; ++l)
    {
        // Lanes beyond count repeat ring 0 and are never stored.
        const RingBuffer& r = *rings[l < count ? l : 0];
        const int g = l / laneCount;
        const int lane = l % laneCount;
        position[g][lane] = r.readPosition;
        speed[g][lane] = r.readSpeed;
        wrapAt[g][lane] = r.wrapLength;
        gainSpeed[g][lane] = r.gainSpeed;
        gain[g][lane] = r.speedGain;
        // The smoother's goal term is the same on every sample of a frozen loop.
        goalShare[g][lane] = static_cast<double>(RingBuffer::freezeComplement) * static_cast<double>(r.freezeRatio);
        wrapIndex[g][lane] = r.wrapSize;
        slots[l] = r.buffer.data();
    }

    const Lanes zero = Lanes{};
    const Lanes one = Lanes{} + 1.0f;
    const Lanes coefficient = Lanes{} + RingBuffer::freezeCoefficient;
    for (int j = 0; j < n; ++j)
        for (int g = 0; g < groups; ++g)
        {
            // Advance with the current speed, then ease the speed: as readFrozen.
            Lanes q = position[g] + speed[g];
            q = q < zero ? q + wrapAt[g] : q;
            q = q > wrapAt[g] ? q - wrapAt[g] : q;
            position[g] = q;
            const Doubles eased = __builtin_convertvector(coefficient * speed[g], Doubles) + goalShare[g];
            const Lanes v = __builtin_convertvector(eased, Lanes);
            speed[g] = v;

            // The loudness correction of a new speed; none once the speeds have
            // settled (a function of the speed, so recomputing a lane whose speed
            // stayed gives the bits it had).
            const IntLanes changed = v != gainSpeed[g];
            if (changed[0] | changed[1] | changed[2] | changed[3])
            {
                for (int lane = 0; lane < laneCount; ++lane)
                {
                    float h = static_cast<float>(1.0 / std::sqrt(static_cast<double>(v[lane])));
                    h = h > 3.0f ? 3.0f : h;
                    h = h < 0.2f ? 0.2f : h;
                    gain[g][lane] = h;
                }
                gainSpeed[g] = v;
            }

            const IntLanes whole = __builtin_convertvector(q, IntLanes);
            const IntLanes index = whole >= wrapIndex[g] ? whole - wrapIndex[g] : whole;
            const Lanes fraction = q - __builtin_convertvector(whole, Lanes);
            Lanes a;
            Lanes b;
            for (int lane = 0; lane < laneCount; ++lane)
            {
                const float* at = slots[g * laneCount + lane] + index[lane];
                a[lane] = at[0];
                b[lane] = at[1];
            }
            const Lanes read = flushed::add(flushed::multiply(one - fraction, a), flushed::multiply(fraction, b));
            const Lanes out = flushed::multiply(gain[g], read);
            const int lanes = std::min(laneCount, count - g * laneCount);
            for (int lane = 0; lane < lanes; ++lane)
                outs[g * laneCount + lane][j] = out[lane];
        }

    for (int i = 0; i < count; ++i)
    {
        RingBuffer& r = *rings[i];
        const int g = i / laneCount;
        const int lane = i % laneCount;
        r.readPosition = position[g][lane];
        r.readSpeed = speed[g][lane];
        r.output = outs[i][n - 1];
        r.gainSpeed = gainSpeed[g][lane];
        r.speedGain = gain[g][lane];
        r.prefetchReads(n);
    }
}

template <int width>
BRACKWIND_INLINE float CombLanes::readCombsAt(const RingBuffer& ring, float* io, const float* share,
                                              float feedbackWeight, int n) noexcept
{
    using Wide = typename VectorsOf<width>::Floats;
    using WideInts = typename VectorsOf<width>::Ints;
    // interpolate() at each position, then Comb::processWeighted on the read:
    // width frames at a time (vector selects clip without branches), then the rest.
    const float* slots = ring.buffer.data();
    const int wrap = ring.wrapSize;
    const WideInts wrapIndex = WideInts{} + wrap;
    const Wide one = Wide{} + 1.0f;
    const Wide minusOne = Wide{} - 1.0f;
    const Wide feedback = Wide{} + feedbackWeight;
    float read = ring.output;
    int j = 0;
    for (; j + width <= n; j += width)
    {
        Wide q;
        std::memcpy(&q, io + j, sizeof q);
        const WideInts whole = __builtin_convertvector(q, WideInts);
        const WideInts index = whole >= wrapIndex ? whole - wrapIndex : whole;
        const Wide fraction = q - __builtin_convertvector(whole, Wide);
        Wide a;
        Wide b;
        for (int lane = 0; lane < width; ++lane)
        {
            const float* at = slots + index[lane];
            a[lane] = at[0];
            b[lane] = at[1];
        }
        const Wide r = flushed::add(flushed::multiply(one - fraction, a), flushed::multiply(fraction, b));
        Wide clipped = one < r ? one : r;
        clipped = clipped < minusOne ? minusOne : clipped;
        Wide s;
        std::memcpy(&s, share + j, sizeof s);
        const Wide out = flushed::add(s, flushed::multiply(feedback, clipped));
        std::memcpy(io + j, &out, sizeof out);
        read = r[width - 1];
    }
    for (; j < n; ++j)
    {
        const float q = io[j];
        const int whole = static_cast<int>(q);
        const int index = whole >= wrap ? whole - wrap : whole;
        const float fraction = q - static_cast<float>(whole);
        read = flushed::add(flushed::multiply(1.0f - fraction, slots[index]),
                            flushed::multiply(fraction, slots[index + 1]));
        const float clipped = std::max(std::min(read, 1.0f), -1.0f);
        io[j] = flushed::add(share[j], flushed::multiply(feedbackWeight, clipped));
    }
    return read;
}

#ifdef BRACKWIND_WIDE
BRACKWIND_WIDE float CombLanes::readCombsAtWide(const RingBuffer& ring, float* io, const float* share,
                                                float feedbackWeight, int n) noexcept
{
    // The reads of eight frames at speeds up to 2 lie within a few slots of one
    // another: where the eight pairs fall within 16 slots from the first, two
    // vector loads and permutes fetch them; elsewhere (near the ring's end, or
    // after a wrap) the slots are loaded one by one.
    constexpr int width = 2 * laneCount;
    const float* slots = ring.buffer.data();
    const int wrap = ring.wrapSize;
    const __m256i wrapIndex = _mm256_set1_epi32(wrap);
    const __m256i below = _mm256_set1_epi32(wrap - 1);
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i fourteen = _mm256_set1_epi32(14);
    const __m256i minusOneInt = _mm256_set1_epi32(-1);
    const __m256i oneInt = _mm256_set1_epi32(1);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 minusOne = _mm256_set1_ps(-1.0f);
    const __m256 feedback = _mm256_set1_ps(feedbackWeight);
    float read = ring.output;
    int j = 0;
    for (; j + width <= n; j += width)
    {
        const __m256 q = _mm256_loadu_ps(io + j);
        const __m256i whole = _mm256_cvttps_epi32(q);
        const __m256i index = _mm256_sub_epi32(whole, _mm256_and_si256(_mm256_cmpgt_epi32(whole, below), wrapIndex));
        const __m256 fraction = _mm256_sub_ps(q, _mm256_cvtepi32_ps(whole));
        const int base = _mm_cvtsi128_si32(_mm256_castsi256_si128(index));
        const __m256i offset = _mm256_sub_epi32(index, _mm256_set1_epi32(base));
        const __m256i outside =
            _mm256_or_si256(_mm256_cmpgt_epi32(offset, fourteen), _mm256_cmpgt_epi32(minusOneInt, offset));
        __m256 a;
        __m256 b;
        if (_mm256_testz_si256(outside, outside) && base <= wrap - 15)
        {
            const __m256 low = _mm256_loadu_ps(slots + base);
            const __m256 high = _mm256_loadu_ps(slots + base + 8);
            const __m256i next = _mm256_add_epi32(offset, oneInt);
            a = _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, offset), _mm256_permutevar8x32_ps(high, offset),
                                 _mm256_castsi256_ps(_mm256_cmpgt_epi32(offset, seven)));
            b = _mm256_blendv_ps(_mm256_permutevar8x32_ps(low, next), _mm256_permutevar8x32_ps(high, next),
                                 _mm256_castsi256_ps(_mm256_cmpgt_epi32(next, seven)));
        }
        else
        {
            alignas(32) int at[width];
            alignas(32) float first[width];
            alignas(32) float second[width];
            _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
            for (int lane = 0; lane < width; ++lane)
            {
                first[lane] = slots[at[lane]];
                second[lane] = slots[at[lane] + 1];
            }
            a = _mm256_load_ps(first);
            b = _mm256_load_ps(second);
        }
        const __m256 r = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(one, fraction), a), _mm256_mul_ps(fraction, b));
        __m256 clipped = _mm256_min_ps(one, r); // one < r ? one : r
        clipped = _mm256_blendv_ps(clipped, minusOne, _mm256_cmp_ps(clipped, minusOne, _CMP_LT_OQ));
        _mm256_storeu_ps(io + j, _mm256_add_ps(_mm256_loadu_ps(share + j), _mm256_mul_ps(feedback, clipped)));
        read = _mm_cvtss_f32(_mm_permute_ps(_mm256_extractf128_ps(r, 1), 3));
    }
    if (j < n)
        read = readCombsAt<laneCount>(ring, io + j, share + j, feedbackWeight, n - j);
    return read;
}
#endif

template <int width>
BRACKWIND_INLINE void CombLanes::glideReaders(RingBuffer* const* rings, int count, float* const* outs, int n) noexcept
{
    using Wide = typename VectorsOf<width>::Floats;
    using WideInts = typename VectorsOf<width>::Ints;
    constexpr std::size_t maxGroups = (12 + width - 1) / width; // twelve combs
    const int groups = (count + width - 1) / width;
    Wide position[maxGroups];
    Wide speed[maxGroups];
    Wide wrapAt[maxGroups];
    Wide target[maxGroups];
    Wide windowLow[maxGroups];
    Wide windowHigh[maxGroups];
    Wide writePosition[maxGroups];
    WideInts travel[maxGroups];
    WideInts armed[maxGroups];
    // Lanes beyond count repeat ring 0, so their positions are ring 0's too and
    // may be stored over ring 0's without a test per lane.
    float* trail[maxGroups * width];
    for (int l = 0; l < groups * width; ++l)
    {
        trail[l] = outs[l < count ? l : 0];
        const RingBuffer& r = *rings[l < count ? l : 0];
        const int g = l / width;
        const int lane = l % width;
        position[g][lane] = r.readPosition;
        speed[g][lane] = r.readSpeed;
        wrapAt[g][lane] = r.wrapLength;
        target[g][lane] = static_cast<float>(r.targetDelay);
        windowLow[g][lane] = static_cast<float>(r.targetDelay - RingBuffer::arrivalWindow);
        windowHigh[g][lane] = static_cast<float>(r.targetDelay + RingBuffer::arrivalWindow);
        writePosition[g][lane] = static_cast<float>(r.writeIndex);
        travel[g][lane] = r.travelling ? -1 : 0;
        armed[g][lane] = r.snapArmed ? -1 : 0;
    }

    // The speed smoother with a goal of 0.5, 1 or 2: the goal's share is exact in
    // single precision, and a sum of two floats rounded through double rounds as
    // the float sum does, so the smoother is plain single-precision arithmetic.
    // The goal's share is one of three products, formed here once.
    const Wide coefficient = Wide{} + RingBuffer::glideCoefficient;
    const Wide complement = Wide{} + RingBuffer::glideComplement;
    const Wide one = Wide{} + 1.0f;
    const Wide zero = Wide{};
    const Wide faster = complement * (Wide{} + 2.0f);
    const Wide normal = complement * one;
    const Wide slowerShare = complement * (Wide{} + 0.5f);

    for (int j = 0; j < n; ++j)
        for (int g = 0; g < groups; ++g)
        {
            // readRunning, lane by lane. Write indices below 2^24 are exact as
            // floats, so the writer advances in float.
            const Wide behind = position[g] > writePosition[g] ? position[g] - wrapAt[g] : position[g];
            const Wide delay = writePosition[g] - behind;

            const WideInts longer = travel[g] & (delay > target[g]);
            const WideInts shorter = target[g] > delay;
            const Wide slower = travel[g] ? slowerShare : normal;
            const Wide goalShare = longer ? faster : (shorter ? slower : normal);
            Wide v = coefficient * speed[g] + goalShare;

            const WideInts inside = (windowLow[g] < delay) & (delay < windowHigh[g]);
            v = (inside & armed[g]) ? one : v;
            travel[g] = travel[g] & ~inside;
            armed[g] = armed[g] | ~inside;
            speed[g] = v;

            // No speed here is negative (see clearOfWritesFor), so the position
            // only ever wraps at the top.
            Wide q = position[g] + v;
            q = q > wrapAt[g] ? q - wrapAt[g] : q;
            position[g] = q;
            for (int lane = 0; lane < width; ++lane)
                trail[g * width + lane][j] = q[lane];

            const Wide next = writePosition[g] + one;
            writePosition[g] = next == wrapAt[g] ? zero : next;
        }

    for (int i = 0; i < count; ++i)
    {
        RingBuffer& r = *rings[i];
        const int g = i / width;
        const int lane = i % width;
        r.readPosition = position[g][lane];
        r.readSpeed = speed[g][lane];
        r.travelling = travel[g][lane] != 0;
        r.snapArmed = armed[g][lane] != 0;
        r.updateSteady();
    }
}

#ifdef BRACKWIND_WIDE
BRACKWIND_WIDE void CombLanes::glideReadersWide(RingBuffer* const* rings, int count, float* const* outs, int n) noexcept
{
    glideReaders<2 * laneCount>(rings, count, outs, n);
}
#endif

void CombLanes::runCombs(RingBuffer* const* rings, const bool* left, int count, const float* shareLeft,
                         const float* shareRight, float feedbackWeight, float* const* outs, int n) noexcept
{
    // First the readers' recursion (speed, window, position), side by side and
    // frame by frame: it is all each frame depends on, as no read sees this
    // chunk's writes. It leaves each ring's read positions in outs[i]; then each
    // comb runs its reads and its feedback over the chunk as one loop over
    // nearby memory, replacing its positions by its outputs.
#ifdef BRACKWIND_WIDE
    if (hasWideVectors)
        glideReadersWide(rings, count, outs, n);
    else
#endif
        glideReaders<laneCount>(rings, count, outs, n);

    for (int i = 0; i < count; ++i)
    {
        RingBuffer& r = *rings[i];
        const float* share = left[i] ? shareLeft : shareRight;
#ifdef BRACKWIND_WIDE
        if (hasWideVectors)
            r.output = readCombsAtWide(r, outs[i], share, feedbackWeight, n);
        else
#endif
            r.output = readCombsAt<laneCount>(r, outs[i], share, feedbackWeight, n);
        r.writeRunning(outs[i], n);
        r.prefetchReads(n);
    }
}

} // namespace zil
