#pragma once

#include <juce_core/juce_core.h>

namespace render
{
// A file that appears whole or not at all: it is written under a temporary name
// in the target's directory and renamed over the target by commit(). Without a
// commit the temporary is removed and the target never touched.
class AtomicFile
{
public:
    // Creates the empty temporary, so an unwritable target fails here, before any
    // work. Throws RenderError.
    explicit AtomicFile(const juce::File& target);
    ~AtomicFile();

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    const juce::File& target() const { return targetFile; }
    // Where to write: TARGET.tmp-<pid>-<n>, a name of its own.
    const juce::File& temporary() const { return temporaryFile; }

    // Renames the temporary over the target. Throws RenderError.
    void commit();

private:
    juce::File targetFile;
    juce::File temporaryFile;
    bool committed = false;
};
} // namespace render
