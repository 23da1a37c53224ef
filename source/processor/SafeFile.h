// Every file the plug-in writes (settings, presets, the notification cache) is replaced whole or
// not at all. JUCE 7.0.5's FileOutputStream does not count a short write as an error: on a disk
// that fills up part way through, the stream's status stays ok, and File::replaceWithText and
// XmlElement::writeTo then move the cut-short temporary file over the target. Here the temporary
// file must hold every byte, flushed, before it replaces the target; otherwise it is deleted and
// the target keeps every byte it had.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

class SafeFile
{
public:
    /** Writes the bytes to a temporary file beside the target and, once they are all there,
        replaces the target with it. False, with the target untouched, when any step fails. */
    static bool replaceWithData (const juce::File& target, const void* data, size_t numBytes);

    /** replaceWithData with the text's UTF-8 bytes, unchanged (no byte-order mark, line ends as
        they are). */
    static bool replaceWithText (const juce::File& target, const juce::String& text);
};
