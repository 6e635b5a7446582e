#pragma once

// One delay line of the engine (the all-passes' and the combs'): its state, the
// per-sample reads and writes, and the block reads and writes of a settled reader.

#include "FlushedArithmetic.h"
#include "Nonblocking.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace zil
{

// A delay line with a fractional reader that glides to new delays instead of
// jumping, and that can freeze its memory into an endless loop.
//
// Per sample the owner calls readSample() first, then writeSample() with the value
// it computed from the read (or readThenWrite(), which does both). The per-sample
// operations are inline: they run fourteen times per frame.
class RingBuffer
{
public:
    enum class State
    {
        Running = 0,
        Capturing = 1,
        Frozen = 2
    };

    // Samples captured for the loop seam when a freeze begins.
    static constexpr int crossfadeLength = 100;
    static constexpr int defaultSampleRate = 44100;
    // Half-width of the arrival window of a glide, in samples.
    static constexpr int arrivalWindow = 200;

    RingBuffer(float lengthSeconds, float delaySeconds);

    // Discards all contents and state and sizes the buffer for hostRate, as
    // construction does at the default rate. Allocates, unless the length is unchanged
    // (the same rate and length again: the ring is cleared in place).
    void prepare(int hostRate, float lengthSeconds, float delaySeconds);

    float readSample() noexcept BRACKWIND_NONBLOCKING
    {
        if (steady)
            return readSteady();
        return state == State::Frozen ? readFrozen() : readRunning();
    }

    void writeSample(float x) noexcept BRACKWIND_NONBLOCKING
    {
        if (state == State::Running)
            writeRunning(x);
        else if (state == State::Capturing)
            capture(x);
    }

    // readSample(), then writeSample() of what compute makes of the read sample;
    // returns that value.
    template <typename Compute>
    float readThenWrite(Compute&& compute) noexcept BRACKWIND_NONBLOCKING
    {
        if (steady) // implies Running
        {
            const float out = compute(readSteady());
            writeRunning(out);
            return out;
        }
        const float out = compute(readSample());
        writeSample(out);
        return out;
    }

    // Block access for a settled reader: steady (Running, no glide, snap armed,
    // speed exactly 1) and with a fraction that every position of the ring holds
    // exactly, so that n reads at speed 1 step through consecutive slots with one
    // constant weight. settledFor(n) also asks that none of the next n reads
    // touches a slot that the n writes before it would change; then
    // readSettled(out, n) followed by writeRunning(in, n) leaves the ring exactly
    // as n calls of readSample and writeSample would, and out holds what those
    // reads return.
    bool settledFor(int n) const noexcept BRACKWIND_NONBLOCKING;
    void readSettled(float* out, int n) noexcept BRACKWIND_NONBLOCKING;
    void writeRunning(const float* in, int n) noexcept BRACKWIND_NONBLOCKING;

    // A settled reader exactly one sample behind its writer (the all-passes once
    // running): each read returns 1 * (the sample written just before) + 0 * (the
    // slot about to be written). For a recursion over n frames, n at most
    // getWrapSize() (a longer run would read slots that its own first writes
    // replace): lastWritten() is the first read's sample, oldSlots(out, n) the
    // second weights' samples (the slots the n writes will replace, as they are
    // now), and afterReads(n, last) moves the reader as n reads would, last being
    // the last value read.
    bool followsWriter() const noexcept BRACKWIND_NONBLOCKING;
    float lastWritten() const noexcept BRACKWIND_NONBLOCKING { return buffer[static_cast<std::size_t>(writeIndex)]; }
    void oldSlots(float* out, int n) const noexcept BRACKWIND_NONBLOCKING;
    void afterReads(int n, float last) noexcept BRACKWIND_NONBLOCKING;

    // A Running reader in any state (gliding, easing, settled) whose next n reads
    // cannot reach the slots that the n writes fill, so that the writes can wait
    // until after the reads: CombLanes::runCombs runs such rings side by side.
    bool clearOfWritesFor(int n) const noexcept BRACKWIND_NONBLOCKING;

    // Starts a glide toward a new delay. Values below 1 become 1 so that a frozen
    // loop's speed ratio never divides by zero.
    void setTargetDelay(int samples) BRACKWIND_NONBLOCKING;
    // Sets the target delay and puts the reader exactly on it, at speed 1, with no
    // glide: for a ring that has not run yet, whose memory is still silent.
    void placeAtTargetDelay(int samples) BRACKWIND_NONBLOCKING;
    void setFreeze(bool on) BRACKWIND_NONBLOCKING;

    // Distance between writer and reader, as used by the glide and by freezing.
    float measuredDelay() const noexcept BRACKWIND_NONBLOCKING
    {
        const float writePosition = static_cast<float>(writeIndex);
        float position = readPosition;
        if (position > writePosition)
            position -= wrapLength;
        return writePosition - position;
    }

    int getSampleRate() const noexcept { return sampleRate; }
    State getState() const noexcept { return state; }
    std::size_t getLength() const noexcept { return buffer.size(); }
    int getWrapSize() const noexcept { return wrapSize; }
    int getWriteIndex() const noexcept { return writeIndex; }
    float getReadPosition() const noexcept { return readPosition; }
    // The two slots and the weight of the last read, derived from its position
    // rather than stored on every sample.
    int getReadIndex() const noexcept { return slotsAt(readPosition).first; }
    int getNextIndex() const noexcept { return slotsAt(readPosition).second; }
    float getFraction() const noexcept { return readPosition - static_cast<float>(static_cast<int>(readPosition)); }
    float getReadSpeed() const noexcept { return readSpeed; }
    int getTargetDelay() const noexcept { return targetDelay; }
    float getFreezeDelay() const noexcept { return freezeDelay; }
    float getOutput() const noexcept { return output; }
    bool isTravelling() const noexcept { return travelling; }
    bool isSnapArmed() const noexcept { return snapArmed; }
    int getCrossfadeCount() const noexcept { return crossfadeCount; }
    float getSlot(int index) const { return buffer.at(static_cast<std::size_t>(index)); }
    float getCrossfadeSlot(int index) const { return crossfadeBuffer.at(static_cast<std::size_t>(index)); }

private:
    // Smoother coefficients and their complements, all single precision.
    static constexpr float glideCoefficient = 0.999f;
    static constexpr float glideComplement = 1.0f - glideCoefficient;
    static constexpr float freezeCoefficient = 0.9999f;
    static constexpr float freezeComplement = 1.0f - freezeCoefficient;

    // The old speed is scaled in single precision, the goal in double, and the sum
    // is rounded once: this order is part of the output's bit pattern.
    static float smooth(float speed, float coefficient, float complement, float goal) noexcept BRACKWIND_NONBLOCKING
    {
        return static_cast<float>(static_cast<double>(coefficient * speed) +
                                  static_cast<double>(complement) * static_cast<double>(goal));
    }

    // Writes wrap modulo wrapSize, so position wrapSize is slot 0 again, and the
    // slot after slot wrapSize - 1 is slot 0.
    std::pair<int, int> slotsAt(float position) const noexcept BRACKWIND_NONBLOCKING
    {
        const int whole = static_cast<int>(position);
        const int index = whole >= wrapSize ? whole - wrapSize : whole;
        return { index, index + 1 < wrapSize ? index + 1 : 0 };
    }

    float& slot(int index) noexcept BRACKWIND_NONBLOCKING { return buffer[static_cast<std::size_t>(index)]; }

    void prefetchAfter(int index, int n, bool forWriting) const noexcept BRACKWIND_NONBLOCKING;
    // The stretch of memory that the next n reads at about the current speed cover.
    void prefetchReads(int n) const noexcept BRACKWIND_NONBLOCKING;
    void updateSteady() noexcept BRACKWIND_NONBLOCKING
    {
        steady = state == State::Running && !travelling && snapArmed && readSpeed == 1.0f;
    }

    float readSteady() noexcept BRACKWIND_NONBLOCKING;
    float readRunning() noexcept BRACKWIND_NONBLOCKING;
    float readFrozen() noexcept BRACKWIND_NONBLOCKING;
    void advance() noexcept BRACKWIND_NONBLOCKING;
    float interpolate() noexcept BRACKWIND_NONBLOCKING;
    void writeRunning(float x) noexcept BRACKWIND_NONBLOCKING;
    void capture(float x) noexcept BRACKWIND_NONBLOCKING;
    void blendSeam() noexcept BRACKWIND_NONBLOCKING;

    // The side-by-side kernels keep many rings' readers in vector lanes: they load
    // and store the state that the per-sample reads keep here.
    friend class CombLanes;

    int sampleRate = defaultSampleRate;
    State state = State::Running;
    std::vector<float> buffer;
    std::vector<float> crossfadeBuffer;
    int writeIndex = 0;
    float readPosition = 0.0f;
    float readSpeed = 1.0f;
    int targetDelay = 1;
    int wrapSize = 0;
    float freezeDelay = 0.0f;
    float output = 0.0f;
    bool travelling = false;
    bool snapArmed = false;
    int crossfadeCount = 0;

    // Derived, for speed: wrapSize as a float, and whether the reader is steady
    // (Running, no glide, snap armed, speed exactly 1). A steady read changes
    // nothing but the position: the smoother maps speed 1 to exactly 1 and the
    // window test can only confirm it.
    float wrapLength = 0.0f;
    bool steady = false;
    // And, for a frozen loop: the goal of its speed, freezeDelay / targetDelay, and
    // the loudness correction of the last speed seen (both are pure functions of
    // their inputs, so reusing them gives the same bits).
    float freezeRatio = 0.0f;
    float gainSpeed = -1.0f;
    float speedGain = 1.0f;
};

inline float RingBuffer::readSteady() noexcept
{
    // Speed 1 never takes the position below 0, so only the upper wrap applies.
    float position = readPosition + 1.0f;
    if (position > wrapLength)
        position -= wrapLength;
    readPosition = position;
    return interpolate();
}

inline float RingBuffer::interpolate() noexcept
{
    // The buffer's last slot (index wrapSize) holds a copy of slot 0, so the
    // partner of any slot is simply the next one.
    const float fraction = getFraction();
    const int whole = static_cast<int>(readPosition);
    const int index = whole >= wrapSize ? whole - wrapSize : whole;
    output =
        flushed::add(flushed::multiply(1.0f - fraction, slot(index)), flushed::multiply(fraction, slot(index + 1)));
    return output;
}

inline void RingBuffer::writeRunning(float x) noexcept
{
    int index = writeIndex + 1;
    if (index >= wrapSize)
    {
        // The modulo (not a subtraction) also serves a write index that starts
        // beyond the ring.
        index %= wrapSize;
        if (index == 0)
            slot(wrapSize) = x; // keep the copy of slot 0 that interpolation reads
    }
    writeIndex = index;
    slot(index) = x;
}

} // namespace zil
