/*
 * Runs one stereo engine from raw parameter values. Construction starts from each parameter's
 * default and prepares the engine. Every processed block first derives the engine parameters from
 * the raw values and the previous block's engine parameters, then processes the audio in place.
 */
#include "WebEngine.h"

#include "FlushDenormals.h"
#include "ParameterDefinitions.h"

#include <cstring>

namespace
{
float defaultValue(const char* id)
{
    for (const auto& definition : parameterDefinitions)
        if (std::strcmp(definition.id, id) == 0)
            return definition.defaultValue;
    // An unknown id gets 0.
    return 0.0f;
}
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
    const zil::ScopedFlushDenormals flush;
    engineParameters = BlockRules::blockParameters(raw, engineParameters);
    engine.updateParameters(engineParameters);
    engine.process(left, right, numFrames);
}
