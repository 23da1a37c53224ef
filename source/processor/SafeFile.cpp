#include "SafeFile.h"

namespace
{
// The stream is closed before the size is taken, so what is measured is what the file system
// holds, and no handle stays open on the file that is to be moved (Windows cannot move it then).
bool writeWhole (const juce::File& file, const void* data, size_t numBytes)
{
    {
        juce::FileOutputStream out (file);
        if (! out.openedOk())
            return false;

        if (numBytes > 0 && ! out.write (data, numBytes))
            return false;

        out.flush();
        if (out.getStatus().failed())
            return false;
    }

    return file.getSize() == (juce::int64) numBytes;
}
} // namespace

bool SafeFile::replaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    if (target == juce::File())
        return false;

    // Deletes the temporary file on every way out that did not move it over the target.
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    return writeWhole (temporary.getFile(), data, numBytes)
        && temporary.overwriteTargetFileWithTemporary();
}

bool SafeFile::replaceWithText (const juce::File& target, const juce::String& text)
{
    return replaceWithData (target, text.toRawUTF8(), text.getNumBytesAsUTF8());
}
