// The few operating-system services the processor needs, behind one small layer so the rest of the
// code stays portable and tests can stand in for the clipboard.
#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
/** The folder below which the maker's settings and presets live. On Windows the common documents
    folder; elsewhere MORROWTONE_DOCUMENTS when it holds an absolute path in strict UTF-8 (JUCE's
    path parsing can loop on other bytes), else the user's documents folder. An invalid File when there is none: callers then write nothing. */
juce::File getCommonDocumentsFolder();

/** The path a link leads to, when JUCE can hold that path as it stands; otherwise the link itself,
    which every file call follows all the same. */
juce::File linkTargetOf (const juce::File& link);

/** True when something, a dangling link included, stands at the path (links are not followed). */
bool pathExists (const juce::File& path);

/** True when the path is a symbolic link (on Windows any reparse point, junctions included). */
bool isLink (const juce::File& path);

/** True for a regular file (links followed): never a folder, device or pipe. */
bool isRegularFile (const juce::File& path);

/** Text clipboard. The default talks to the system clipboard; tests put their own in place. */
class Clipboard
{
public:
    virtual ~Clipboard() = default;
    virtual void copyText (const juce::String& text) = 0;
    virtual juce::String getText() = 0;
};

Clipboard& clipboard();

/** Replaces the clipboard for the whole process; nullptr restores the system clipboard. */
void setClipboard (Clipboard* replacement) noexcept;
} // namespace platform
