#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace host
{
// The build tree the running program was built in, when it runs from there: the nearest
// folder above the executable that holds CMakeCache.txt. An installed or packaged copy
// has none, so it names no folder of the machine that built it and looks for nothing there.
std::optional<juce::File> buildTree();

// A path below the build tree (when there is one).
std::optional<juce::File> inBuildTree(const char* relativePath);
} // namespace host
