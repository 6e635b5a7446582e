/*
 * Reads a whole file into memory or into a string, throwing a host Error that names the file and
 * its purpose when it cannot be read.
 */
#include "FileContents.h"

#include "HostError.h"

namespace host
{
juce::MemoryBlock readFileData(const juce::File& file, const juce::String& what)
{
    const auto fail = [&](const juce::String& reason)
    { throw Error((what + " " + file.getFullPathName() + ": " + reason).toStdString()); };

    // Tested first, because existsAsFile is false for a folder and would otherwise report "no such
    // file".
    if (file.isDirectory())
        fail("is a directory");
    if (!file.existsAsFile())
        fail("no such file");
    juce::FileInputStream stream(file);
    if (stream.failedToOpen())
        fail("cannot be read (" + stream.getStatus().getErrorMessage() + ")");
    juce::MemoryBlock data;
    stream.readIntoMemoryBlock(data);
    return data;
}

juce::String readTextFile(const juce::File& file, const juce::String& what)
{
    const auto data = readFileData(file, what);
    return juce::String::createStringFromData(data.getData(), static_cast<int>(data.getSize()));
}
} // namespace host
