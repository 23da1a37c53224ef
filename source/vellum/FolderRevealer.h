// Shows a folder in the platform's file manager. The default asks JUCE to do it; tests put a
// recorder in its place, so no file manager starts.
#pragma once

#include <juce_core/juce_core.h>

namespace vellum
{
class FolderRevealer
{
public:
    virtual ~FolderRevealer() = default;

    /** Opens the file manager on the folder's parent with the folder selected. */
    virtual void reveal (const juce::File& folder) { folder.revealToUser(); }

    /** The process-wide default, which calls JUCE. */
    static FolderRevealer& platformDefault()
    {
        static FolderRevealer revealer;
        return revealer;
    }
};
} // namespace vellum
