#include "BuildTree.h"

namespace host
{
std::optional<juce::File> buildTree()
{
    // The tools sit one or two folders below the build's top (tools/render, tests/render).
    constexpr int maxDepth = 3;
    auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory();
    for (int depth = 0; depth < maxDepth && !folder.isRoot(); ++depth, folder = folder.getParentDirectory())
        if (folder.getChildFile("CMakeCache.txt").existsAsFile())
            return folder;
    return std::nullopt;
}

std::optional<juce::File> inBuildTree(const char* relativePath)
{
    if (const auto root = buildTree())
        return root->getChildFile(relativePath);
    return std::nullopt;
}
} // namespace host
