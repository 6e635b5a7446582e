#pragma once

#include <juce_core/juce_core.h>

namespace host
{
// The whole content of a file the user named; what says which file it is in
// the error ("automation file"). Throws Error if it cannot be read.
juce::MemoryBlock readFileData(const juce::File& file, const juce::String& what);
juce::String readTextFile(const juce::File& file, const juce::String& what);
} // namespace host
