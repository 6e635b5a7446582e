// Replays the fuzz targets' seed corpus and every input that once crashed or hung
// the state reader through setStateInformation, with the fuzzers' invariants.
#include "StateInvariants.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
juce::Array<juce::File> inputsIn(const char* folder)
{
    auto files = juce::File(BRACKWIND_FUZZ_DIR).getChildFile(folder).findChildFiles(juce::File::findFiles, false);
    files.sort();
    return files;
}
} // namespace

TEST(StateCorpus, EveryInputKeepsTheInvariants)
{
    for (const char* folder : { "corpus/state", "regressions/state" })
    {
        const auto files = inputsIn(folder);
        ASSERT_FALSE(files.isEmpty()) << folder;
        BrackwindAudioProcessor processor, mirror;
        for (const auto& file : files)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE(file.loadFileAsData(bytes)) << file.getFullPathName();
            // Exactly the file's bytes, with nothing behind them that an over-read could hit unnoticed.
            std::vector<char> exact(static_cast<const char*>(bytes.getData()),
                                    static_cast<const char*>(bytes.getData()) + bytes.getSize());
            EXPECT_EQ(stateInvariants::restore(processor, mirror, exact.data(), exact.size()), "")
                << file.getFullPathName();
        }
    }
}
