/*
 * Exercises render::AtomicFile, which gives out a temporary file beside a target and replaces the
 * target only when commit() is called. Each test builds a scratch directory, writes through
 * temporary(), and then checks the target and any leftover temporaries once the AtomicFile has
 * gone out of scope. Taken together, the tests require four things. Destruction without commit()
 * deletes the temporary. An unwritable target makes the constructor throw a "cannot write" error.
 * Two objects for one target get distinct temporaries.
 */
#include "AtomicFile.h"
#include "RenderError.h"
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Counts leftover temporaries by the "*.tmp-*" pattern their names must match, so a count of 0
// after a scope shows that cleanup happened.
int temporariesIn(const juce::File& directory)
{
    return directory.getNumberOfChildFiles(juce::File::findFiles, "*.tmp-*");
}
} // namespace

TEST(AtomicFile, CommitReplacesTheTargetWhole)
{
    const testing_support::TemporaryDirectory directory;
    const auto target = directory.file("out.wav");
    ASSERT_TRUE(target.replaceWithText("old"));
    {
        render::AtomicFile file(target);
        EXPECT_EQ(file.temporary().getParentDirectory(), directory.path());
        EXPECT_TRUE(file.temporary().existsAsFile());
        ASSERT_TRUE(file.temporary().replaceWithText("new"));
        // Before commit the target still holds its old text, although the temporary already holds
        // the new one.
        EXPECT_EQ(target.loadFileAsString(), "old");
        file.commit();
    }
    // The inner scope has ended, so these checks see the state after the destructor ran following
    // commit().
    EXPECT_EQ(target.loadFileAsString(), "new");
    EXPECT_EQ(temporariesIn(directory.path()), 0);
}

TEST(AtomicFile, WithoutCommitTheTargetIsUntouchedAndTheTemporaryGone)
{
    const testing_support::TemporaryDirectory directory;
    const auto existing = directory.file("out.wav");
    ASSERT_TRUE(existing.replaceWithText("old"));
    // Runs once for a target that already exists and once for one that does not. In both cases the
    // destructor must remove the temporary without creating or changing the target.
    for (const auto& target : { existing, directory.file("new.wav") })
    {
        SCOPED_TRACE(target.getFileName());
        {
            const render::AtomicFile file(target);
            ASSERT_TRUE(file.temporary().replaceWithText("half"));
        }
        EXPECT_EQ(temporariesIn(directory.path()), 0);
    }
    EXPECT_EQ(existing.loadFileAsString(), "old");
    EXPECT_FALSE(directory.file("new.wav").exists());
}

TEST(AtomicFile, UnwritableTargetsFailAtOnce)
{
    const testing_support::TemporaryDirectory directory;
    const auto plainFile = directory.file("file.txt");
    ASSERT_TRUE(plainFile.replaceWithText("x"));
    ASSERT_TRUE(directory.file("sub.wav").createDirectory());

    // Each case pairs a target with the reason expected after "cannot write <path>: ". In the last
    // case the parent is a plain file, which is reported as a missing directory.
    const std::pair<juce::File, juce::String> cases[] = {
        { directory.file("sub.wav"), "is a directory" },
        { directory.file("missing/out.wav"), "no such directory " + directory.file("missing").getFullPathName() },
        { plainFile.getChildFile("out.wav"), "no such directory " + plainFile.getFullPathName() },
    };
    for (const auto& [target, reason] : cases)
    {
        SCOPED_TRACE(target.getFullPathName());
        // The failure must come from the constructor itself, before anything is written.
        EXPECT_EQ(testing_support::errorFrom([&] { render::AtomicFile file(target); }),
                  ("cannot write " + target.getFullPathName() + ": " + reason).toStdString());
    }
    EXPECT_EQ(temporariesIn(directory.path()), 0);
}

TEST(AtomicFile, EachTemporaryHasANameOfItsOwn)
{
    // Two files on their way to one target (the audio and a state given the same
    // name) must not write into each other.
    const testing_support::TemporaryDirectory directory;
    const auto target = directory.file("out.wav");
    render::AtomicFile first(target);
    render::AtomicFile second(target);
    EXPECT_NE(first.temporary(), second.temporary());
    ASSERT_TRUE(first.temporary().replaceWithText("audio"));
    ASSERT_TRUE(second.temporary().replaceWithText("state"));
    EXPECT_EQ(first.temporary().loadFileAsString(), "audio");
    // Neither object commits before the test ends, so both temporaries still exist at this point.
    EXPECT_EQ(temporariesIn(directory.path()), 2);
}
