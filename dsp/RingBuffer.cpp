// One delay line: sizing, the reader's glide and freeze, and the block reads and
// writes of a settled or writer-following reader. The kernels that run many lines
// side by side are in CombLanes.cpp.

#include "RingBuffer.h"

#include "Dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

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

    // A ring of the same length is cleared in place (a reset at the same rate allocates
    // nothing); otherwise allocate first: if that throws, the ring is left as it was.
    if (buffer.size() == static_cast<std::size_t>(length))
        std::fill(buffer.begin(), buffer.end(), 0.0f);
    else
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
    output = flushed::multiply(speedGain, looped);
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
        slot(position) = flushed::narrow(static_cast<double>(flushed::multiply(weight, slot(position))) +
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
        if (flushed::inSoftware && fraction == 0.0f) // 1 * a + 0 * b: a or a zero, never subnormal
            for (int j = 0; j < run; ++j)
                to[j] = keep * from[j] + fraction * from[j + 1];
        else
            for (int j = 0; j < run; ++j)
                to[j] = flushed::add(flushed::multiply(keep, from[j]), flushed::multiply(fraction, from[j + 1]));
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

} // namespace zil
