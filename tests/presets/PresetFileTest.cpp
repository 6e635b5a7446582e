// Reading and writing .vstpreset files, and finding presets by name (no plug-in).

#include "HostError.h"
#include "PresetFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
// The class ID as the file holds it: 32 hexadecimal characters.
const juce::String classId = "ABCDEF019182FAEB5A696C714272616B";

// The text's bytes without the terminating zero, so bytes("ctl") is 3 bytes long.
juce::MemoryBlock bytes(const char* text)
{
    return juce::MemoryBlock(text, std::strlen(text));
}

// A fresh folder, removed with its content.
struct Folder
{
    Folder() { path.createDirectory(); }
    ~Folder() { path.deleteRecursively(); }
    // Only a unique name until the constructor creates the folder. The destructor deletes it with
    // all its content.
    juce::File path = juce::File::createTempFile("presets");
};

// Creates a missing parent folder, then writes the content. The default four header characters are
// enough for findPreset in the tests below, which accepts such files.
void put(const juce::File& file, const char* content = "VST3")
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText(content);
}

// Returns the message of a host::Error thrown by the function, or "(no error)" when nothing is
// thrown. Any other exception propagates and fails the test.
std::string errorOf(const std::function<void()>& function)
{
    try
    {
        function();
    }
    catch (const host::Error& error)
    {
        return error.what();
    }
    return "(no error)";
}

TEST(PresetFile, WritesTheVst3PresetLayout)
{
    const auto data = presetFile::writeVstPreset({ classId, bytes("state"), bytes("ctl") });
    const auto* p = static_cast<const char*>(data.getData());
    // 104 bytes in all: a 48-byte header, the 5 + 3 chunk bytes, a 4-byte List ID, a 4-byte count,
    // and two 20-byte entries (4-byte ID, 8-byte offset, 8-byte size).
    ASSERT_EQ(data.getSize(), 48u + 5 + 3 + 4 + 4 + 2 * 20);
    EXPECT_EQ(juce::String(p, 4), "VST3");
    // Header layout: ID at 0, version 1 at 4, 32-character class ID at 8, and the 64-bit list
    // offset at 40.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(p + 4), 1u);
    EXPECT_EQ(juce::String(p + 8, 32), classId);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt64(p + 40), 56u); // the list follows the chunks
    // The component chunk fills 48..52 and the controller chunk 53..55, so the list begins at 56 =
    // 48 + 5 + 3.
    EXPECT_EQ(juce::String(p + 48, 5), "state");
    EXPECT_EQ(juce::String(p + 53, 3), "ctl");
    EXPECT_EQ(juce::String(p + 56, 4), "List");
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(p + 60), 2u);
    EXPECT_EQ(juce::String(p + 64, 4), "Comp");
    // Each entry's offset and size point back at its chunk: Comp at 48 for 5 bytes, Cont at 53 for
    // 3.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt64(p + 68), 48u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt64(p + 76), 5u);
    EXPECT_EQ(juce::String(p + 84, 4), "Cont");
    EXPECT_EQ(juce::ByteOrder::littleEndianInt64(p + 88), 53u);
    EXPECT_EQ(juce::ByteOrder::littleEndianInt64(p + 96), 3u);
}

TEST(PresetFile, ReadsBackWhatItWrites)
{
    // Tests with and without a controller. An empty controller state must still read back as
    // present, so presence is tracked apart from size.
    for (const bool withController : { true, false })
    {
        presetFile::VstPreset preset{ classId, bytes("component state"), std::nullopt };
        if (withController)
            preset.controllerState = juce::MemoryBlock();
        const auto read = presetFile::parseVstPreset(presetFile::writeVstPreset(preset));
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->classId, classId);
        EXPECT_EQ(read->componentState, preset.componentState);
        EXPECT_EQ(read->controllerState.has_value(), withController);
    }
}

TEST(PresetFile, RefusesDataThatIsNotAWellFormedPreset)
{
    const auto good = presetFile::writeVstPreset({ classId, bytes("state"), bytes("ctl") });
    // Copies the good file with bytes overwritten at an offset. truncated shortens a copy instead.
    const auto changed = [&](size_t offset, const char* replacement, size_t length)
    {
        auto data = good;
        data.copyFrom(replacement, static_cast<int>(offset), length);
        return data;
    };
    const auto truncated = [&](size_t size)
    {
        auto data = good;
        data.setSize(size);
        return data;
    };
    // Little-endian 64-bit values. 0x40 in the top byte gives a value far beyond the data, and all
    // 0xFF bytes read as -1 when signed. A size of 100 at offset 48 ends at 148, past the 104-byte
    // file.
    const char hugeOffset[8] = { 0, 0, 0, 0, 0, 0, 0, 0x40 };
    const char negative[8] = { -1, -1, -1, -1, -1, -1, -1, -1 };
    const char beyond[8] = { 100, 0, 0, 0, 0, 0, 0, 0 };
    // Each case breaks exactly one thing in an otherwise good file, apart from the empty block and
    // the lone four-byte ID.
    const juce::MemoryBlock cases[] = {
        {},
        bytes("VST3"),
        changed(0, "VST2", 4),         // header ID
        changed(8, "XYZ", 3),          // class ID not hexadecimal
        changed(40, hugeOffset, 8),    // list offset past the end
        changed(40, negative, 8),      // negative list offset
        changed(56, "Lisx", 4),        // list ID
        changed(60, "\x09\0\0\0", 4),  // more entries than the data holds
        changed(64, "Coxp", 4),        // no 'Comp' entry
        changed(76, beyond, 8),        // chunk past the end
        changed(68, negative, 8),      // negative chunk offset
        truncated(good.getSize() - 1), // list cut short
    };
    // Every case must be refused with an empty result. The index in the message says which case
    // was accepted.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_FALSE(presetFile::parseVstPreset(cases[i]).has_value()) << "case " << i;
}

TEST(PresetFile, FoldersAreTheVst3PresetLocationsUserFirst)
{
    // The user folder under the given home, then two system folders, in search order.
    const auto folders = host::presetFolders(juce::File("/home/someone"));
    ASSERT_EQ(folders.size(), 3);
    EXPECT_EQ(folders[0].getFullPathName(), "/home/someone/.vst3/presets/zil/Brackwind");
    EXPECT_EQ(folders[1].getFullPathName(), "/usr/share/vst3/presets/zil/Brackwind");
    EXPECT_EQ(folders[2].getFullPathName(), "/usr/local/share/vst3/presets/zil/Brackwind");
}

TEST(PresetFile, FindsPresetsByNameInFolderOrderIgnoringCase)
{
    Folder user, system;
    put(user.path.getChildFile("Long Hall.vstpreset"));
    put(system.path.getChildFile("Long Hall.vstpreset"));
    put(system.path.getChildFile("Slap Echo.vstpreset"));
    put(system.path.getChildFile("Notes.txt"));
    // The folder that does not exist is skipped, not an error.
    const juce::Array<juce::File> folders{ user.path, system.path, juce::File("/nonexistent/folder") };

    // Long Hall exists in both folders, and the first folder in the list wins.
    EXPECT_EQ(host::findPreset("Long Hall", folders), user.path.getChildFile("Long Hall.vstpreset"));
    // A lowercase query matches Slap Echo.vstpreset, and the returned file keeps its real case.
    EXPECT_EQ(host::findPreset("slap echo", folders), system.path.getChildFile("Slap Echo.vstpreset"));
    // Lists only .vstpreset files, without the extension, and each name once although Long Hall is
    // in two folders.
    EXPECT_EQ(host::presetNames(folders), juce::StringArray({ "Long Hall", "Slap Echo" }));

    // A name that matches only a non-preset file (Notes.txt) is unknown, and the error lists the
    // available names.
    const auto missing = errorOf([&] { host::findPreset("Notes", folders); });
    EXPECT_NE(missing.find("no preset named \"Notes\" (presets: Long Hall, Slap Echo)"), std::string::npos) << missing;
    // With no presets in any folder, the error says so instead of printing an empty list.
    const auto none = errorOf([&] { host::findPreset("Hall", { juce::File("/nonexistent") }); });
    EXPECT_NE(none.find("(no presets installed)"), std::string::npos) << none;
}

TEST(PresetFile, TakesPathsAndFileNamesAsFiles)
{
    Folder folder;
    const auto file = folder.path.getChildFile("Mine.vstpreset");
    put(file);
    // A full path is taken as a file even with no folders to search.
    EXPECT_EQ(host::findPreset(file.getFullPathName(), {}), file);

    const auto previous = juce::File::getCurrentWorkingDirectory();
    // A bare file name resolves against the working directory. The old directory is restored
    // afterwards, even when the expectation fails, so later tests are not affected.
    folder.path.setAsCurrentWorkingDirectory();
    EXPECT_EQ(host::findPreset("Mine.vstpreset", {}), file);
    previous.setAsCurrentWorkingDirectory();

    // A path that does not exist is an error naming that path, not a lookup by name.
    const auto error = errorOf([&] { host::findPreset("/nonexistent/Hall.vstpreset", {}); });
    EXPECT_NE(error.find("/nonexistent/Hall.vstpreset: no such file"), std::string::npos) << error;
}

TEST(PresetFile, ReadPresetFileRefusesOtherFiles)
{
    Folder folder;
    const auto good = folder.path.getChildFile("Good.vstpreset");
    const auto data = presetFile::writeVstPreset({ classId, bytes("state"), std::nullopt });
    good.replaceWithData(data.getData(), data.getSize());
    // A valid preset file is returned byte for byte.
    EXPECT_EQ(host::readPresetFile(good), data);

    const auto bad = folder.path.getChildFile("Bad.vstpreset");
    // The file starts with the right ID but holds nothing else. It is refused, and the error names
    // the file.
    put(bad, "VST3 but nothing else");
    const auto error = errorOf([&] { host::readPresetFile(bad); });
    EXPECT_NE(error.find("Bad.vstpreset: not a .vstpreset file"), std::string::npos) << error;
}

} // namespace
