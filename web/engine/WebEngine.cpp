#include "WebEngine.h"

#include "ParameterDefinitions.h"

#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
float defaultValue(const char* id)
{
    for (const auto& definition : parameterDefinitions)
        if (std::strcmp(definition.id, id) == 0)
            return definition.defaultValue;
    return 0.0f;
}

// The processor's juce::ScopedNoDenormals on x86: flush-to-zero and
// denormals-are-zero for the block, then the caller's mode back.
class ScopedFlushDenormals
{
public:
#if defined(__SSE__)
    ScopedFlushDenormals() noexcept
        : saved(_mm_getcsr())
    {
        _mm_setcsr(saved | 0x8040u);
    }
    ~ScopedFlushDenormals()
    {
        _mm_setcsr(saved);
    }

private:
    unsigned int saved;
#endif
};
} // namespace

WebEngine::WebEngine(double sampleRate)
    : raw{ defaultValue(ParameterIds::dryWet), defaultValue(ParameterIds::combTime),
           defaultValue(ParameterIds::variation), defaultValue(ParameterIds::feedback) }
{
    reset(sampleRate);
}

void WebEngine::reset(double sampleRate)
{
    engine.prepare(BlockRules::engineRateFor(sampleRate));
}

void WebEngine::process(float* left, float* right, int numFrames) noexcept
{
    const ScopedFlushDenormals flush;
    engineParameters = BlockRules::blockParameters(raw, engineParameters);
    engine.updateParameters(engineParameters);
    engine.process(left, right, numFrames);
}
