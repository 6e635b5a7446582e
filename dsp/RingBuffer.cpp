#include "RingBuffer.h"

#include "Dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#ifdef BRACKWIND_WIDE
#include <immintrin.h>
#endif

namespace zil
{

namespace
{
// Every ring keeps at least three slots (wrapSize 2), so that a reader and a writer
// always have distinct slots to work on, even at absurdly low host rates.
constexpr std::uint64_t minimumLength = 3;
constexpr std::uint64_t maximumLength = static_cast<std::uint64_t>(std::numeric_limits<int>::max());

// Seconds times rate in single precision, truncated; negative or NaN products
// count as zero.
std::uint64_t samplesFor(float seconds, float rate)
{
    const float product = seconds * rate;
    if (!(product >= 1.0f))
        return 0;
    if (product >= static_cast<float>(maximumLength))
        return maximumLength;
    return static_cast<std::uint64_t>(product);
}
} // namespace

RingBuffer::RingBuffer(float lengthSeconds, float delaySeconds)
    : crossfadeBuffer(static_cast<std::size_t>(crossfadeLength), 0.0f)
{
    prepare(defaultSampleRate, lengthSeconds, delaySeconds);
}

void RingBuffer::prepare(int hostRate, float lengthSeconds, float delaySeconds)
{
    const int newRate = std::max(hostRate, 1);
    const float rate = static_cast<float>(newRate);
    const std::uint64_t length = std::clamp(samplesFor(lengthSeconds, rate), minimumLength, maximumLength);

    // Allocate first: if that throws, the ring is left as it was.
    std::vector<float>(static_cast<std::size_t>(length), 0.0f).swap(buffer);
    sampleRate = newRate;
    wrapSize = static_cast<int>(length) - 1;
    wrapLength = static_cast<float>(wrapSize);

    // A writer that starts beyond the buffer's end would only wrap; keeping it
    // within the buffer bounds every measured delay by the ring's length.
    writeIndex = static_cast<int>(std::min(samplesFor(delaySeconds, rate), length));

    std::fill(crossfadeBuffer.begin(), crossfadeBuffer.end(), 0.0f);
    state = State::Running;
    readPosition = 0.0f;
    readSpeed = 1.0f;
    // Until the owner says otherwise, the reader aims at the delay it starts with.
    targetDelay = std::max(writeIndex, 1);
    freezeDelay = 0.0f;
    output = 0.0f;
    travelling = false;
    snapArmed = false;
    crossfadeCount = 0;
    steady = false;
    freezeRatio = 0.0f;
    gainSpeed = -1.0f; // no speed is negative: the first frozen read computes its gain
    speedGain = 1.0f;
}

void RingBuffer::setTargetDelay(int samples)
{
    travelling = true;
    steady = false;
    // The upper bound keeps targetDelay + arrivalWindow within int.
    targetDelay = std::clamp(samples, 1, std::numeric_limits<int>::max() - arrivalWindow);
    freezeRatio = freezeDelay / static_cast<float>(targetDelay);
}

void RingBuffer::placeAtTargetDelay(int samples)
{
    setTargetDelay(samples);
    int position = writeIndex - targetDelay;
    if (position < 0)
        position += wrapSize;
    readPosition = static_cast<float>(position);
    readSpeed = 1.0f;
    travelling = false;
    snapArmed = true;
    updateSteady();
}

void RingBuffer::setFreeze(bool on)
{
    if (!on)
    {
        state = State::Running;
        updateSteady();
        return;
    }
    if (state == State::Running)
    {
        freezeDelay = measuredDelay();
        freezeRatio = freezeDelay / static_cast<float>(targetDelay);
        state = State::Capturing;
        steady = false;
    }
}

void RingBuffer::advance() noexcept
{
    readPosition += readSpeed;
    if (readPosition < 0.0f)
        readPosition += wrapLength;
    if (readPosition > wrapLength)
        readPosition -= wrapLength;
}

float RingBuffer::readRunning() noexcept
{
    const float delay = measuredDelay();
    const float target = static_cast<float>(targetDelay);

    float goal = 1.0f;
    if (travelling && delay > target)
        goal = 2.0f;
    else if (target > delay)
        goal = travelling ? 0.5f : 1.0f;

    readSpeed = smooth(readSpeed, glideCoefficient, glideComplement, goal);

    if (static_cast<float>(targetDelay - arrivalWindow) < delay &&
        delay < static_cast<float>(targetDelay + arrivalWindow))
    {
        if (snapArmed)
            readSpeed = 1.0f;
        travelling = false;
    }
    else
    {
        snapArmed = true;
    }
    updateSteady();

    advance();
    return interpolate();
}

float RingBuffer::readFrozen() noexcept
{
    advance();
    readSpeed = smooth(readSpeed, freezeCoefficient, freezeComplement, freezeRatio);
    const float looped = interpolate();

    // Faster loops play quieter and slower ones louder, within limits. The speed
    // soon settles, so the last gain is usually the one needed.
    if (readSpeed != gainSpeed)
    {
        float gain = static_cast<float>(1.0 / std::sqrt(static_cast<double>(readSpeed)));
        gain = gain > 3.0f ? 3.0f : gain;
        gain = gain < 0.2f ? 0.2f : gain;
        gainSpeed = readSpeed;
        speedGain = gain;
    }
    output = speedGain * looped;
    return output;
}

void RingBuffer::capture(float x) noexcept
{
    if (crossfadeCount < crossfadeLength)
    {
        crossfadeBuffer[static_cast<std::size_t>(crossfadeCount)] = x;
        ++crossfadeCount;
        return;
    }
    state = State::Frozen;
    blendSeam();
    crossfadeCount = 0;
}

void RingBuffer::blendSeam() noexcept
{
    // The slots after the newest recorded sample receive the samples that really
    // followed it, fading linearly into the old material, so the loop has no seam.
    const auto last = static_cast<float>(crossfadeLength - 1);
    for (int i = crossfadeLength - 1; i >= 0; --i)
    {
        const int position = static_cast<int>((static_cast<long long>(writeIndex) + 1 + i) % wrapSize);
        const float weight = static_cast<float>(i) / last;
        const float captured = crossfadeBuffer[static_cast<std::size_t>(i)];
        // The captured sample's share is formed wholly in double precision: its
        // weight 1 - weight too, from the single-precision weight widened.
        slot(position) = static_cast<float>(static_cast<double>(weight * slot(position)) +
                                            (1.0 - static_cast<double>(weight)) * static_cast<double>(captured));
    }
    slot(wrapSize) = slot(0);
}

bool RingBuffer::settledFor(int n) const noexcept
{
    // Positions stay whole-sample exact only below 2^24.
    if (!steady || n < 1 || n >= wrapSize || wrapSize >= (1 << 24) - 1 || writeIndex >= wrapSize)
        return false;

    // Every later position p + 1 must be exact: the fraction has to be a whole
    // multiple of the spacing of floats near the ring's end.
    const float fraction = getFraction();
    if (fraction != 0.0f)
    {
        const float top = wrapLength + 1.0f;
        const float spacing = std::nextafter(top, 2.0f * top) - top;
        const float multiple = fraction / spacing; // exact: spacing is a power of two
        if (multiple != std::trunc(multiple))
            return false;
    }

    // The reads of frame j touch slots index + j and index + j + 1; the writes
    // before it slots writeIndex + 1 ... writeIndex + j - 1 (all modulo wrapSize).
    // They miss each other when the writer leads the read slot by more than n.
    const int index = slotsAt(readPosition).first;
    int lead = writeIndex - index;
    if (lead < 0)
        lead += wrapSize;
    return lead > n;
}

BRACKWIND_CLONES void RingBuffer::readSettled(float* out, int n) noexcept
{
    const float fraction = getFraction();
    const float keep = 1.0f - fraction;
    int index = slotsAt(readPosition).first;
    const float* slots = buffer.data();
    int done = 0;
    while (done < n)
    {
        // Consecutive slots up to the ring's end; the slot after wrapSize - 1 is
        // the copy of slot 0 at index wrapSize.
        index = index + 1 == wrapSize ? 0 : index + 1;
        const int run = std::min(n - done, wrapSize - index);
        const float* from = slots + index;
        float* to = out + done;
        for (int j = 0; j < run; ++j)
            to[j] = keep * from[j] + fraction * from[j + 1];
        done += run;
        index += run - 1;
    }
    output = out[n - 1];
    prefetchAfter(index, n, false);
    // Position wrapSize stands for slot 0 when reached without a fraction.
    readPosition = index == 0 && fraction == 0.0f ? wrapLength : static_cast<float>(index) + fraction;
}

void RingBuffer::writeRunning(const float* in, int n) noexcept
{
    int index = writeIndex + 1;
    if (index >= wrapSize)
        index %= wrapSize;
    float* slots = buffer.data();
    int done = 0;
    while (done < n)
    {
        const int run = std::min(n - done, wrapSize - index);
        std::copy(in + done, in + done + run, slots + index);
        if (index == 0)
            slots[wrapSize] = in[done];
        done += run;
        index += run;
        if (index == wrapSize)
            index = 0;
    }
    writeIndex = index == 0 ? wrapSize - 1 : index - 1;
    prefetchAfter(writeIndex, n, true);
}

void RingBuffer::prefetchReads(int n) const noexcept
{
    // A little beyond, and never more than a few dozen lines.
    const float reach = std::min(std::abs(readSpeed) * static_cast<float>(n), 1024.0f) + 32.0f;
    if (readPosition >= 0.0f && readPosition <= wrapLength) // always, but keeps the conversion defined
        prefetchAfter(static_cast<int>(readPosition) % wrapSize, static_cast<int>(reach), false);
}

void RingBuffer::prefetchAfter(int index, int n, bool forWriting) const noexcept
{
    // The next chunk's slots, one cache line at a time: two dozen streams through
    // memory are more than the hardware prefetchers follow on their own.
    constexpr int slotsPerLine = 16;
    const float* slots = buffer.data();
    for (int j = 1; j <= n; j += slotsPerLine)
    {
        int next = index + j;
        if (next > wrapSize)
            next -= wrapSize;
        if (forWriting)
            __builtin_prefetch(slots + next, 1, 3);
        else
            __builtin_prefetch(slots + next, 0, 3);
    }
}

bool RingBuffer::followsWriter() const noexcept
{
    if (!steady || wrapSize < 2 || wrapSize >= (1 << 24) - 1 || writeIndex >= wrapSize || getFraction() != 0.0f)
        return false;
    int lead = writeIndex - slotsAt(readPosition).first;
    if (lead < 0)
        lead += wrapSize;
    return lead == 1;
}

bool RingBuffer::clearOfWritesFor(int n) const noexcept
{
    // The reader moves forward by at most max(speed, 2) per read (its speed only
    // eases toward 0.5, 1 or 2, from wherever a freeze left it), so it stays short
    // of the writer's new slots while the delay exceeds that much per frame.
    if (state != State::Running || !(readSpeed >= 0.0f) || writeIndex >= wrapSize || wrapSize >= (1 << 24) - 1)
        return false;
    // And the writer, one slot per frame, must not catch up with a reader that
    // is only just ahead of it (a delay of nearly the whole ring).
    const float reach = std::max(readSpeed, 2.0f) * static_cast<float>(n) + 4.0f;
    const float delay = measuredDelay();
    return delay > reach && delay < wrapLength - static_cast<float>(n) - 4.0f;
}

void RingBuffer::oldSlots(float* out, int n) const noexcept
{
    int index = writeIndex;
    for (int j = 0; j < n; ++j)
    {
        index = index + 1 == wrapSize ? 0 : index + 1;
        out[j] = buffer[static_cast<std::size_t>(index)];
    }
}

void RingBuffer::afterReads(int n, float last) noexcept
{
    // The reader follows the writer: after n reads it stands on the slot that the
    // last of n writes will fill, at a whole position (wrapSize for slot 0).
    int index = slotsAt(readPosition).first + n;
    index %= wrapSize;
    readPosition = index == 0 ? wrapLength : static_cast<float>(index);
    output = last;
}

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

BRACKWIND_CLONES void RingBuffer::readFrozen(RingBuffer* const* rings, int count, float* const* outs, int n) noexcept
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
        goalShare[g][lane] = static_cast<double>(freezeComplement) * static_cast<double>(r.freezeRatio);
        wrapIndex[g][lane] = r.wrapSize;
        slots[l] = r.buffer.data();
    }

    const Lanes zero = Lanes{};
    const Lanes one = Lanes{} + 1.0f;
    const Lanes coefficient = Lanes{} + freezeCoefficient;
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
            const Lanes out = gain[g] * ((one - fraction) * a + fraction * b);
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
BRACKWIND_INLINE float RingBuffer::readCombsAt(float* io, const float* share, float feedbackWeight,
                                               int n) const noexcept
{
    using Wide = typename VectorsOf<width>::Floats;
    using WideInts = typename VectorsOf<width>::Ints;
    // interpolate() at each position, then Comb::processWeighted on the read:
    // width frames at a time (vector selects clip without branches), then the rest.
    const float* slots = buffer.data();
    const int wrap = wrapSize;
    const WideInts wrapIndex = WideInts{} + wrap;
    const Wide one = Wide{} + 1.0f;
    const Wide minusOne = Wide{} - 1.0f;
    const Wide feedback = Wide{} + feedbackWeight;
    float read = output;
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
        const Wide r = (one - fraction) * a + fraction * b;
        Wide clipped = one < r ? one : r;
        clipped = clipped < minusOne ? minusOne : clipped;
        Wide s;
        std::memcpy(&s, share + j, sizeof s);
        const Wide out = s + feedback * clipped;
        std::memcpy(io + j, &out, sizeof out);
        read = r[width - 1];
    }
    for (; j < n; ++j)
    {
        const float q = io[j];
        const int whole = static_cast<int>(q);
        const int index = whole >= wrap ? whole - wrap : whole;
        const float fraction = q - static_cast<float>(whole);
        read = (1.0f - fraction) * slots[index] + fraction * slots[index + 1];
        const float clipped = std::max(std::min(read, 1.0f), -1.0f);
        io[j] = share[j] + feedbackWeight * clipped;
    }
    return read;
}

#ifdef BRACKWIND_WIDE
BRACKWIND_WIDE float RingBuffer::readCombsAtWide(float* io, const float* share, float feedbackWeight,
                                                 int n) const noexcept
{
    // The reads of eight frames at speeds up to 2 lie within a few slots of one
    // another: where the eight pairs fall within 16 slots from the first, two
    // vector loads and permutes fetch them; elsewhere (near the ring's end, or
    // after a wrap) the slots are loaded one by one.
    constexpr int width = 2 * laneCount;
    const float* slots = buffer.data();
    const int wrap = wrapSize;
    const __m256i wrapIndex = _mm256_set1_epi32(wrap);
    const __m256i below = _mm256_set1_epi32(wrap - 1);
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256i fourteen = _mm256_set1_epi32(14);
    const __m256i minusOneInt = _mm256_set1_epi32(-1);
    const __m256i oneInt = _mm256_set1_epi32(1);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 minusOne = _mm256_set1_ps(-1.0f);
    const __m256 feedback = _mm256_set1_ps(feedbackWeight);
    float read = output;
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
        read = readCombsAt<laneCount>(io + j, share + j, feedbackWeight, n - j);
    return read;
}
#endif

template <int width>
BRACKWIND_INLINE void RingBuffer::glideReaders(RingBuffer* const* rings, int count, float* const* outs, int n) noexcept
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
        windowLow[g][lane] = static_cast<float>(r.targetDelay - arrivalWindow);
        windowHigh[g][lane] = static_cast<float>(r.targetDelay + arrivalWindow);
        writePosition[g][lane] = static_cast<float>(r.writeIndex);
        travel[g][lane] = r.travelling ? -1 : 0;
        armed[g][lane] = r.snapArmed ? -1 : 0;
    }

    // The speed smoother with a goal of 0.5, 1 or 2: the goal's share is exact in
    // single precision, and a sum of two floats rounded through double rounds as
    // the float sum does, so the smoother is plain single-precision arithmetic.
    // The goal's share is one of three products, formed here once.
    const Wide coefficient = Wide{} + glideCoefficient;
    const Wide complement = Wide{} + glideComplement;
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
BRACKWIND_WIDE void RingBuffer::glideReadersWide(RingBuffer* const* rings, int count, float* const* outs,
                                                 int n) noexcept
{
    glideReaders<2 * laneCount>(rings, count, outs, n);
}
#endif

void RingBuffer::runCombsSideBySide(RingBuffer* const* rings, const bool* left, int count, const float* shareLeft,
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
            r.output = r.readCombsAtWide(outs[i], share, feedbackWeight, n);
        else
#endif
            r.output = r.readCombsAt<laneCount>(outs[i], share, feedbackWeight, n);
        r.writeRunning(outs[i], n);
        r.prefetchReads(n);
    }
}

} // namespace zil
