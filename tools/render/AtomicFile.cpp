#include "AtomicFile.h"

#include "RenderError.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace render
{
namespace
{
[[noreturn]] void failToWrite(const juce::File& target, const juce::String& reason)
{
    throw RenderError(("cannot write " + target.getFullPathName() + ": " + reason).toStdString());
}
} // namespace

AtomicFile::AtomicFile(const juce::File& target)
    : targetFile(target)
    , temporaryFile(target.getFullPathName() + ".tmp-" + juce::String(static_cast<int>(::getpid())))
{
    if (targetFile.isDirectory())
        failToWrite(targetFile, "is a directory");
    const auto directory = targetFile.getParentDirectory();
    if (!directory.isDirectory())
        failToWrite(targetFile, "no such directory " + directory.getFullPathName());

    juce::FileOutputStream stream(temporaryFile);
    if (stream.failedToOpen())
        failToWrite(targetFile, stream.getStatus().getErrorMessage());
    stream.setPosition(0);
    stream.truncate();
}

AtomicFile::~AtomicFile()
{
    if (!committed)
        temporaryFile.deleteFile();
}

void AtomicFile::commit()
{
    // rename() replaces the target in one step; a reader sees the old file or the new one.
    if (std::rename(temporaryFile.getFullPathName().toRawUTF8(), targetFile.getFullPathName().toRawUTF8()) != 0)
        failToWrite(targetFile, std::strerror(errno));
    committed = true;
}
} // namespace render
