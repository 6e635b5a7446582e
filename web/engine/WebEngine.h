#pragma once

#include "BlockRules.h"
#include "Brackwind.h"

// One Brackwind instance as the processor runs it in a stereo layout, without JUCE:
// the web page's engine, and the native reference its tests compare it with.
// Constructed, it is the plug-in freshly constructed and prepared for sampleRate,
// holding the parameters' default values.
class WebEngine
{
public:
    explicit WebEngine(double sampleRate);

    // As the processor's prepareToPlay (the rate is clamped and truncated alike).
    void reset(double sampleRate);

    // The parameters' plain values, as the host would leave them in the plug-in's
    // tree; the next block reads them.
    void setParameters(const BlockRules::RawValues& values) noexcept { raw = values; }
    const BlockRules::RawValues& getParameters() const noexcept { return raw; }

    // One host block in place, as the processor's processBlock: denormals flushed as
    // the processor flushes them (in WebAssembly by the engine's own arithmetic), one
    // parameter update (freezing at full feedback), then the block path.
    void process(float* left, float* right, int numFrames) noexcept;

    const zil::StereoMoorer::Parameters& getEngineParameters() const noexcept { return engineParameters; }
    const zil::StereoMoorer& getEngine() const noexcept { return engine; }

private:
    zil::StereoMoorer::Parameters engineParameters = BlockRules::initialParameters;
    zil::StereoMoorer engine{ engineParameters };
    BlockRules::RawValues raw;
};
