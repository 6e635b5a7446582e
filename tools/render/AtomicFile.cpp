#include "AtomicFile.h"

#include "RenderError.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
{
    if (targetFile.isDirectory())
        failToWrite(targetFile, "is a directory");
    const auto directory = targetFile.getParentDirectory();
    if (!directory.isDirectory())
        failToWrite(targetFile, "no such directory " + directory.getFullPathName());

    // A name no other file has, this process's other temporaries included: the
    // file is created only if it does not exist yet.
    static std::atomic<int> counter{ 0 };
    for (;;)
    {
        temporaryFile = juce::File(target.getFullPathName() + ".tmp-" + juce::String(static_cast<int>(::getpid())) +
                                   "-" + juce::String(++counter));
        const int descriptor =
            ::open(temporaryFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0)
        {
            ::close(descriptor);
            return;
        }
        if (errno != EEXIST)
            failToWrite(targetFile, std::strerror(errno));
    }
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
