/*
 * A stereo reverb runs as a chain of filters. Each input channel passes through its own all-pass
 * and then six comb filters. The twelve comb outputs are cross-mixed in left/right pairs, summed
 * per side and blended with the dry signal. Every filter owns a Ring: a circular delay line whose
 * reader glides toward a target delay, or freezes into a loop with a crossfaded seam.
 * Engine::update turns parameter changes into comb gains, ring targets, freeze state and cross-mix
 * weights. Engine::process then runs one frame, and its first call switches later retargets from
 * instant placement to glides.
 */
#pragma once

// A deliberately plain model of the engine, written straight from the formulas:
// every mix evaluated per sample, filters called through a base pointer, no cached
// values. The engine must match it bit for bit. Valid for host rates of 501 Hz and
// more, where no low-rate limits apply.

#include "Brackwind.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace brackwind::reference
{

// The weights satisfy wa² + wb² = 1. For example, amount 0 gives p = 1, so all of a comes through;
// amount 1 gives all of b; amount 0.5 gives p = 0, so each weight is sqrt(0.5) ≈ 0.707.
inline float equalPowerMix(float a, float b, float amount)
{
    const float s = 1.0f - amount;
    const auto p = static_cast<float>(2.0 * (static_cast<double>(s) - 0.5));
    const float wa = std::sqrt((p + 1.0f) * 0.5f);
    const float wb = std::sqrt((1.0f - p) * 0.5f);
    return wa * a + wb * b;
}

// One-pole step toward goal, with the sum formed in double. For example, speed 1, coefficient
// 0.999 and goal 2 give 1.001.
inline float smooth(float speed, float coefficient, float goal)
{
    const float complement = 1.0f - coefficient;
    return static_cast<float>(static_cast<double>(coefficient * speed) +
                              static_cast<double>(complement) * static_cast<double>(goal));
}

struct Ring
{
    enum class State
    {
        Running,
        Capturing,
        Frozen
    };

    // With 4 s at 44100 Hz this gives 176400 slots, wrapSize 176399, and a writer starting 88200
    // ahead of a reader at position 0.
    Ring(int rate, float lengthSeconds, float delaySeconds)
        : sampleRate(rate)
        , buffer(static_cast<std::size_t>(lengthSeconds * static_cast<float>(rate)), 0.0f)
        , crossfade(100, 0.0f)
        , writeIndex(static_cast<int>(delaySeconds * static_cast<float>(rate)))
        , wrapSize(static_cast<int>(buffer.size()) - 1)
    {
    }

    // If the reader is numerically past the writer, it is unwrapped by one lap. For example,
    // writer 10, reader 100 and wrapSize 1000 give p = -900 and a delay of 910.
    float delay() const
    {
        float p = readPosition;
        if (p > static_cast<float>(writeIndex))
            p -= static_cast<float>(wrapSize);
        return static_cast<float>(writeIndex) - p;
    }

    // Keeps the position within [0, wrapSize]; a position of exactly wrapSize is left alone, and
    // interpolate maps it to slot 0.
    void advance()
    {
        readPosition += readSpeed;
        if (readPosition < 0.0f)
            readPosition += static_cast<float>(wrapSize);
        if (readPosition > static_cast<float>(wrapSize))
            readPosition -= static_cast<float>(wrapSize);
    }

    float interpolate() const
    {
        const int whole = static_cast<int>(readPosition);
        const float fraction = readPosition - static_cast<float>(whole);
        // Writes run modulo wrapSize, so reads are also kept within slots 0..wrapSize-1.
        const int index = whole >= wrapSize ? whole - wrapSize : whole; // position wrapSize is slot 0
        const int next = index + 1 < wrapSize ? index + 1 : 0;
        return (1.0f - fraction) * at(index) + fraction * at(next);
    }

    float read()
    {
        // The frozen branch advances first and then eases the speed toward
        // freezeDelay/targetDelay. For example, 2000/1000 gives speed 2 and gain 1/sqrt(2) ≈
        // 0.707; the gain is clamped to [0.2, 3].
        if (state == State::Frozen)
        {
            advance();
            readSpeed = smooth(readSpeed, 0.9999f, freezeDelay / static_cast<float>(targetDelay));
            const float looped = interpolate();
            const float gain =
                std::max(std::min(static_cast<float>(1.0 / std::sqrt(static_cast<double>(readSpeed))), 3.0f), 0.2f);
            return gain * looped;
        }
        const float d = delay();
        // While gliding, the speed heads for 2 if the delay is too long and 0.5 if it is too
        // short. Outside a glide it eases back to 1.
        float rate = 1.0f;
        if (travelling && d > static_cast<float>(targetDelay))
            rate = 2.0f;
        else if (static_cast<float>(targetDelay) > d)
            rate = travelling ? 0.5f : 1.0f;
        readSpeed = smooth(readSpeed, 0.999f, rate);
        // Entering the ±200-sample window ends the glide. If snap is armed, the speed jumps to
        // exactly 1, so the delay stays where it entered the window rather than settling on the
        // target.
        if (static_cast<float>(targetDelay - 200) < d && d < static_cast<float>(targetDelay + 200))
        {
            if (snapArmed)
                readSpeed = 1.0f;
            travelling = false;
        }
        else
        {
            snapArmed = true;
        }
        advance();
        return interpolate();
    }

    void write(float x)
    {
        // The writer pre-increments, so the first write after construction lands one past the
        // starting writeIndex.
        if (state == State::Running)
        {
            writeIndex = (writeIndex + 1) % wrapSize;
            at(writeIndex) = x;
        }
        else if (state == State::Capturing && crossfadeCount < 100)
        {
            crossfade[static_cast<std::size_t>(crossfadeCount++)] = x;
        }
        else if (state == State::Capturing)
        {
            // The 101st capturing sample is dropped and only triggers the blend. Slot writer+1+i
            // keeps i/99 of its old value, so slot 0 after the writer takes the captured sample
            // outright and slot 99 stays unchanged.
            state = State::Frozen;
            for (int i = 99; i >= 0; --i)
            {
                float& slot = at((writeIndex + 1 + i) % wrapSize);
                const float weight = static_cast<float>(i) / 99.0f;
                slot = static_cast<float>(static_cast<double>(weight * slot) +
                                          (1.0 - static_cast<double>(weight)) *
                                              static_cast<double>(crossfade[static_cast<std::size_t>(i)]));
            }
            crossfadeCount = 0;
        }
    }

    void setTargetDelay(int samples)
    {
        // Leaves snapArmed as it is, so a glide that starts inside the window eases back to 1
        // rather than snapping.
        travelling = true;
        targetDelay = samples;
    }

    // Before the first frame: the reader starts on the target, nothing glides.
    void place(int samples)
    {
        targetDelay = samples;
        // The reader is put samples behind the writer, wrapping below zero into the ring.
        int position = writeIndex - samples;
        if (position < 0)
            position += wrapSize;
        readPosition = static_cast<float>(position);
        readSpeed = 1.0f;
        travelling = false;
        snapArmed = true;
    }

    void setFreeze(bool on)
    {
        // Turning freeze off keeps the read position and starts no glide. A request while
        // capturing or frozen is ignored, so freezeDelay keeps its first value.
        if (!on)
            state = State::Running;
        else if (state == State::Running)
        {
            freezeDelay = delay();
            state = State::Capturing;
        }
    }

    float& at(int index) { return buffer[static_cast<std::size_t>(index)]; }
    float at(int index) const { return buffer[static_cast<std::size_t>(index)]; }

    int sampleRate;
    std::vector<float> buffer;
    std::vector<float> crossfade;
    int writeIndex;
    int wrapSize;
    State state = State::Running;
    float readPosition = 0.0f;
    float readSpeed = 1.0f;
    int targetDelay = 0; // the all-passes never get one; their output must not care
    float freezeDelay = 0.0f;
    bool travelling = false;
    bool snapArmed = false;
    int crossfadeCount = 0;
};

struct Filter
{
    // delayTime starts as the ring length in seconds; retargetCombs later overwrites it for combs.
    Filter(int rate, float lengthSeconds, float delaySeconds)
        : ring(rate, lengthSeconds, delaySeconds)
        , delayTime(lengthSeconds)
    {
    }
    virtual ~Filter() = default;
    virtual float process(float x) = 0;

    Ring ring;
    float gain = 0.0f;
    float delayTime;
};

struct Comb : Filter
{
    using Filter::Filter;
    float process(float x) override
    {
        // The fed-back sample is clipped to [-1, 1]. Gain 0 passes only the input, and gain 1 only
        // the loop.
        const float clipped = std::max(std::min(ring.read(), 1.0f), -1.0f);
        const float out = equalPowerMix(x, clipped, gain);
        ring.write(out);
        return out;
    }
};

struct Allpass : Filter
{
    using Filter::Filter;
    float process(float x) override
    {
        const float y = ring.read();
        // Expands to y·(1 − g²) − g·x.
        const float out = y - (y * gain + x) * gain;
        ring.write(out);
        return out;
    }
};

class Engine
{
public:
    using Parameters = zil::StereoMoorer::Parameters;

    Engine(Parameters initial, int rate)
        : parameters(initial)
        , previous(initial)
    {
        for (int i = 0; i < 12; ++i)
            combs.push_back(std::make_unique<Comb>(rate, 4.0f, 2.0f));
        for (auto& allpass : allpasses)
        {
            allpass = std::make_unique<Allpass>(rate, 0.006f, 0.006f);
            // For 0.006 s this gives -0.4 dB, so the gain is 10^(-0.02) ≈ 0.955.
            const auto exponent =
                static_cast<float>(static_cast<double>(allpass->delayTime) * -60.0 / static_cast<double>(0.9f));
            allpass->gain = std::pow(10.0f, exponent / 20.0f);
        }
        update(initial, true);
    }

    void update(Parameters p, bool inFull = false)
    {
        parameters = p;
        // Only fields that differ from the last update are applied, unless inFull forces all of
        // them.
        if (inFull || p.feedback != previous.feedback)
            for (auto& comb : combs)
                comb->gain = p.feedback;
        const bool variationChanged = inFull || p.variation != previous.variation;
        const bool retarget = variationChanged || p.combTime != previous.combTime;
        // Before the first frame, readers are placed before freezing, so that freezeDelay records
        // the placed delay.
        if (retarget && !started)
            retargetCombs(p, true);
        if (inFull || p.freeze != previous.freeze)
            for (auto& comb : combs)
                comb->ring.setFreeze(p.freeze);
        if (retarget && started)
            retargetCombs(p, false);
        if (variationChanged)
        {
            // Slots 2 to 5 take variation scaled by 1, 1.1, 1.21 and 1.331, clamped to [0, 1];
            // slots 0 and 1 stay 0. For example, variation 0.8 gives 0.8, 0.88, 0.968 and 1.
            float amount = p.variation;
            for (std::size_t j = 0; j < 4; ++j)
            {
                crossMix[2 + j] = std::max(std::min(amount, 1.0f), 0.0f);
                amount = static_cast<float>(static_cast<double>(amount) * 1.1);
            }
        }
        previous = p;
    }

    void retargetCombs(Parameters p, bool place)
    {
        // Each comb in a bank is (1 + m) times longer than the one before. Bank 0 is offset by
        // variation·0.03 s. For example, combTime 0.1 and variation 0 give 0.1, 0.11, 0.121 s, and
        // so on.
        const double m = static_cast<double>(p.variation + 1.0f) / 10.0;
        for (int bank = 0; bank < 2; ++bank)
        {
            float t =
                bank == 0
                    ? static_cast<float>(static_cast<double>(p.variation) * 0.03 + static_cast<double>(p.combTime))
                    : p.combTime;
            for (int k = 0; k < 6; ++k)
            {
                Ring& ring = combs[static_cast<std::size_t>(bank * 6 + k)]->ring;
                const float samples = (static_cast<float>(ring.sampleRate) / 1000.0f) * (t * 1000.0f);
                // The lower bound of 2000 samples is applied last, so it wins: 100 samples at 1000
                // Hz becomes 2000.
                const float limited = std::max(std::min(samples, static_cast<float>(ring.wrapSize - 1)), 2000.0f);
                if (place)
                    ring.place(static_cast<int>(limited));
                else
                    ring.setTargetDelay(static_cast<int>(limited));
                combs[static_cast<std::size_t>(bank * 6 + k)]->delayTime = t;
                t = static_cast<float>(static_cast<double>(t) * m + static_cast<double>(t));
            }
        }
    }

    std::array<float, 2> process(std::array<float, 2> in)
    {
        // From now on, delay changes glide rather than place.
        started = true;
        for (auto& x : in)
            x = std::isfinite(x) ? x : 0.0f;
        const float aL = allpasses[0]->process(in[0]);
        const float aR = allpasses[1]->process(in[1]);
        std::array<float, 12> c{};
        for (std::size_t k = 0; k < 12; ++k)
            c[k] = combs[k]->process(k < 6 ? aL : aR);
        for (std::size_t i = 0; i < 6; ++i)
        {
            const float l = c[i];
            const float r = c[6 + i];
            // With crossMix 0 each side keeps its own comb; with 1 the pair swaps sides.
            c[i] = equalPowerMix(l, r, crossMix[i]);
            c[6 + i] = equalPowerMix(l, r, 1.0f - crossMix[i]);
        }
        // The explicit left-to-right sum fixes the rounding order. Each wet sum is then scaled by
        // −1/6 before the dry/wet mix.
        const float wetL = (((((0.0f + c[0]) + c[1]) + c[2]) + c[3]) + c[4]) + c[5];
        const float wetR = (((((0.0f + c[6]) + c[7]) + c[8]) + c[9]) + c[10]) + c[11];
        return { equalPowerMix(in[0], wetL / -6.0f, parameters.dryWet),
                 equalPowerMix(in[1], wetR / -6.0f, parameters.dryWet) };
    }

    const std::array<float, 6>& getCrossMix() const { return crossMix; }

private:
    std::vector<std::unique_ptr<Filter>> combs;
    std::array<std::unique_ptr<Filter>, 2> allpasses;
    Parameters parameters;
    Parameters previous;
    std::array<float, 6> crossMix{};
    bool started = false;
};

} // namespace brackwind::reference
