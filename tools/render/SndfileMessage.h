#pragma once

#include <juce_core/juce_core.h>

#include <sndfile.h>

namespace render
{
// libsndfile's last error for a file (or for the last failed open, given null) as
// a part of one line: "Error : " and the closing full stop taken off.
inline juce::String sndfileMessage(SNDFILE* handle)
{
    const auto text = juce::String(sf_strerror(handle)).replaceCharacters("\r\n", "  ").trim();
    return (text.startsWith("Error : ") ? text.fromFirstOccurrenceOf("Error : ", false, false) : text)
        .trimCharactersAtEnd(".");
}
} // namespace render
