// Every file the plug-in writes (settings, presets, the notification cache) is replaced whole or
// not at all. JUCE 7.0.5's FileOutputStream does not count a short write as an error: on a disk
// that fills up part way through, the stream's status stays ok, and File::replaceWithText and
// XmlElement::writeTo then move the cut-short temporary file over the target. Here the temporary
// file must hold every byte, flushed, before it replaces the target; otherwise it is deleted and
// the target keeps every byte it had.
//
// The target is named as the file system holds it, and the temporary file gets a short name of its
// own beside it: one made from the target's name could pass the file system's length limit, and
// JUCE's path parsing loops on some names that are no UTF-8.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <filesystem>

class SafeFile
{
public:
    /** Why a replacement failed, in the terms a user can act on. */
    enum class Failure
    {
        none,
        nameTooLong,
        diskFull,
        noPermission,
        folderGone,
        isFolder,
        writeProtected,
        fileGone,
        other
    };

    /** Writes the bytes to a temporary file beside the target and, once they are all there,
        replaces the target with it. Failure::none on success; otherwise the target is untouched
        and no temporary file is left. */
    static Failure replaceExactly (const std::filesystem::path& target, const void* data, size_t numBytes);

    /** replaceExactly for a file the user names, such as a preset. A link is written through: the
        file it names (links followed to the end) is replaced, beside itself, and the link stays.
        A folder or a write-protected file at that place is refused and left as it is. */
    static Failure replaceNamedFile (const std::filesystem::path& target, const void* data, size_t numBytes);

    /** Removes a regular file (a link to one removes only the link); refuses a folder, a link that
        leads nowhere and anything else that is no regular file, and says why it failed. */
    static Failure removeFile (const std::filesystem::path& file);

    /** replaceExactly at the file's path; false when any step fails. */
    static bool replaceWithData (const juce::File& target, const void* data, size_t numBytes);

    /** replaceWithData with the text's UTF-8 bytes, unchanged (no byte-order mark, line ends as
        they are). */
    static bool replaceWithText (const juce::File& target, const juce::String& text);

    /** Why, in a few words ("the disk is full"); empty for none. The words fit a write and a removal
        alike, except for Failure::other, which names the write. */
    static juce::String describe (Failure failure);
};
