#pragma once

// The engine, zil::StereoMoorer: its parameter record, its frame and block entry
// points, and the state that the tests compare.

#include "Filter.h"
#include "Nonblocking.h"

#include <array>
#include <cmath>

namespace zil
{

// Stereo Moorer reverberator: per channel one all-pass stage feeding six feedback
// combs in parallel; the comb pairs are cross-mixed between the channels, summed,
// inverted and scaled, then blended with the dry input at constant power.
//
// Calling order: construction, prepare, then per block updateParameters followed by
// processStereo for each frame. Neither of the last two allocates or locks.
class StereoMoorer
{
public:
    // The control record, filled by the processor once per block.
    struct Parameters
    {
        bool freeze = false;
        float dryWet = 0.5f;
        float combTime = 0.01f;
        float variation = 0.1f;
        float feedback = 0.1f;
    };

    static constexpr int combsPerChannel = 6;
    static constexpr float combLengthSeconds = 4.0f;
    static constexpr float combDelaySeconds = 2.0f;
    static constexpr float allpassSeconds = 0.006f;
    static constexpr int minimumCombDelay = 2000;

    using CombBank = std::array<Filter::Comb, combsPerChannel>;

    explicit StereoMoorer(Parameters initial);

    // Re-initialises every filter for hostRate and re-applies the current record.
    // Allocates, except at the rate it was last prepared for (a reset: the memory is
    // cleared in place); never call it while frames are being processed.
    void prepare(int hostRate);

    // Recomputes only what the changed fields of p affect (a NaN counts as changed).
    // Until the first frame after construction or prepare, new comb delays are
    // taken at once rather than glided to (see awaitsFirstFrame).
    void updateParameters(Parameters p) BRACKWIND_NONBLOCKING;

    // One frame, left first. A non-finite input sample counts as 0, for the dry
    // path as well.
    std::array<float, 2> processStereo(std::array<float, 2> in) BRACKWIND_NONBLOCKING;

    // numFrames frames in place, with exactly the output and the state that
    // processStereo would give frame by frame, only faster. No allocation.
    void process(float* left, float* right, int numFrames) BRACKWIND_NONBLOCKING;

    // The block path works through chunks of at most this many frames.
    static constexpr int maxChunk = 256;

    // The all-pass loop gain for a loop of delayTime seconds: -60 dB in 0.9 s.
    static float allpassGain(float delayTime);

    // A comb's target delay in samples for a raw delay: at least 2000 and at most
    // wrapSize - 1 (a ring shorter than that, below about 501 Hz, gets wrapSize - 1).
    static int combTarget(float samples, int wrapSize) BRACKWIND_NONBLOCKING;

    const CombBank& getCombsLeft() const noexcept { return combsLeft; }
    const CombBank& getCombsRight() const noexcept { return combsRight; }
    const Filter::Allpass& getAllpassLeft() const noexcept { return allpassLeft; }
    const Filter::Allpass& getAllpassRight() const noexcept { return allpassRight; }
    const Parameters& getParameters() const noexcept { return parameters; }
    const Parameters& getPreviousParameters() const noexcept { return previousParameters; }
    const std::array<float, 2>& getAllpassOutputs() const noexcept { return allpassOutputs; }
    const std::array<float, 12>& getCombOutputs() const noexcept { return combOutputs; }
    const std::array<float, combsPerChannel>& getCrossMix() const noexcept { return crossMix; }

    // True from construction and from every prepare until a frame is processed.
    // Meanwhile the delay lines are silent, and a comb that receives a target delay
    // starts exactly on it instead of gliding there: a glide would replay the first
    // input pitched up or down.
    bool awaitsFirstFrame() const noexcept { return beforeFirstFrame; }

    // Weights derived from the record once per update rather than once per sample.
    EqualPowerWeights getCombWeights() const noexcept { return combWeights; }
    EqualPowerWeights getCrossMixWeightsLeft(int pair) const
    {
        return crossWeightsLeft.at(static_cast<std::size_t>(pair));
    }
    EqualPowerWeights getCrossMixWeightsRight(int pair) const
    {
        return crossWeightsRight.at(static_cast<std::size_t>(pair));
    }
    EqualPowerWeights getDryWetWeights() const noexcept { return dryWetWeights; }

private:
    // Non-finite input (a NaN or an infinity from upstream) would circulate in the
    // comb loops for the rest of the instance's life; it is heard as silence instead.
    // A subnormal one reads as zero, as under the plug-in's flush modes.
    static float finiteOrZero(float x) noexcept BRACKWIND_NONBLOCKING
    {
        return std::isfinite(x) ? flushed::input(x) : 0.0f;
    }

    void apply(const Parameters& p, bool inFull) BRACKWIND_NONBLOCKING;
    void retargetCombs(const Parameters& p, bool place) BRACKWIND_NONBLOCKING;
    void updateCrossMix(const Parameters& p) BRACKWIND_NONBLOCKING;
    static void retargetBank(CombBank& bank, float startTime, double spread, bool place) BRACKWIND_NONBLOCKING;
    void processChunk(float* left, float* right, int n) BRACKWIND_NONBLOCKING;
    void runAllpasses(int n) BRACKWIND_NONBLOCKING;

    CombBank combsLeft;
    CombBank combsRight;
    Filter::Allpass allpassLeft;
    Filter::Allpass allpassRight;
    Parameters parameters;
    Parameters previousParameters;
    std::array<float, 2> allpassOutputs{};
    std::array<float, 12> combOutputs{};
    std::array<float, combsPerChannel> crossMix{};
    bool beforeFirstFrame = true;

    EqualPowerWeights combWeights;
    std::array<EqualPowerWeights, combsPerChannel> crossWeightsLeft{};
    std::array<EqualPowerWeights, combsPerChannel> crossWeightsRight{};
    EqualPowerWeights dryWetWeights;

    // Scratch of the block path: one chunk of each signal.
    using Chunk = std::array<float, maxChunk>;
    struct Scratch
    {
        Chunk dryLeft;
        Chunk dryRight;
        Chunk shareLeft;
        Chunk shareRight;
        std::array<Chunk, 2 * combsPerChannel> combs; // left bank, then right bank
    };
    Scratch scratch{};
};

} // namespace zil
