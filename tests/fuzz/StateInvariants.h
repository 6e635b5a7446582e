#pragma once

// What every restore of a saved state must keep, whatever the bytes: checked by the
// fuzz targets and by the replay of their corpus and crash inputs in the test suite.
#include "BlobFraming.h"
#include "PluginProcessor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace stateInvariants
{
// The framing checks of the blob format that refuse a blob before any text is read.
inline bool formatRejects(const void* data, std::size_t size)
{
    return blobFraming::formatRejects(data, size);
}

inline juce::MemoryBlock saved(juce::AudioProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation(blob);
    return blob;
}

// Restores the bytes into processor and returns what went wrong, or an empty string:
// every parameter must be finite and in range, a blob the format rejects must change
// nothing, and the state saved afterwards must restore into mirror (any processor)
// as exactly itself.
inline std::string restore(juce::AudioProcessor& processor, juce::AudioProcessor& mirror, const void* data,
                           std::size_t size)
{
    const auto before = saved(processor);
    processor.setStateInformation(data, static_cast<int>(size));

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        const float value = ranged->convertFrom0to1(ranged->getValue());
        const auto& range = ranged->getNormalisableRange();
        if (!std::isfinite(value) || value < range.start || value > range.end)
            return "parameter " + ranged->getParameterID().toStdString() + " is not finite or out of range";
    }

    const auto after = saved(processor);
    if (formatRejects(data, size) && after != before)
        return "a blob that the format rejects changed the state";

    mirror.setStateInformation(after.getData(), static_cast<int>(after.getSize()));
    if (saved(mirror) != after)
        return "the state saved after the restore does not restore as itself";
    return {};
}
} // namespace stateInvariants
