// The C interface that brackwind-engine.js calls: plain functions over an opaque
// engine pointer and float buffers in the module's memory.
#include "ParameterDefinitions.h"
#include "PlainDemoSignal.h"
#include "WebEngine.h"

#include <new>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
// Keeps each exported function in the WebAssembly build even though no C++ code calls it; in a
// native build the macro is empty.
#define BW_EXPORT EMSCRIPTEN_KEEPALIVE
#else
#define BW_EXPORT
#endif

extern "C"
{
    BW_EXPORT WebEngine* bw_create(double sampleRate)
    {
        // Returns null if the allocation fails, so the script can check before using the pointer.
        return new (std::nothrow) WebEngine(sampleRate);
    }

    BW_EXPORT void bw_destroy(WebEngine* engine)
    {
        // Deleting null does nothing.
        delete engine;
    }

    BW_EXPORT void bw_reset(WebEngine* engine, double sampleRate)
    {
        engine->reset(sampleRate);
    }

    BW_EXPORT void bw_set_parameters(WebEngine* engine, float dryWet, float combTime, float variation, float feedback)
    {
        // The argument order fixes the order of the raw values: dry/wet, comb time, variation,
        // feedback.
        engine->setParameters({ dryWet, combTime, variation, feedback });
    }

    // What the last block handed to the engine: freeze, dry_wet, comb_time, variation, feedback.
    BW_EXPORT void bw_engine_parameters(const WebEngine* engine, float* out)
    {
        const auto& p = engine->getEngineParameters();
        // out must hold five floats; freeze is passed as 1 or 0.
        out[0] = p.freeze ? 1.0f : 0.0f;
        out[1] = p.dryWet;
        out[2] = p.combTime;
        out[3] = p.variation;
        out[4] = p.feedback;
    }

    BW_EXPORT void bw_process(WebEngine* engine, float* left, float* right, int numFrames)
    {
        engine->process(left, right, numFrames);
    }

    BW_EXPORT int bw_parameter_count()
    {
        // Counted from the table's size, so it follows the definitions without a separate
        // constant.
        return static_cast<int>(sizeof(parameterDefinitions) / sizeof(parameterDefinitions[0]));
    }

    BW_EXPORT const char* bw_parameter_id(int index)
    {
        // index must be below bw_parameter_count(); it is not checked here.
        return parameterDefinitions[index].id;
    }

    // start, end, interval, skew, default
    BW_EXPORT void bw_parameter_range(int index, float* out)
    {
        const auto& d = parameterDefinitions[index];
        out[0] = d.start;
        out[1] = d.end;
        out[2] = d.interval;
        out[3] = d.skew;
        out[4] = d.defaultValue;
    }

    BW_EXPORT int bw_demo_length(double sampleRate)
    {
        return DemoSignal::length(sampleRate);
    }

    BW_EXPORT void bw_demo_generate(double sampleRate, float* left, float* right)
    {
        // left and right must each hold bw_demo_length(sampleRate) frames.
        DemoSignal::generate(sampleRate, left, right);
    }
}
