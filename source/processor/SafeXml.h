// The one gate for XML that comes from outside: presets, clipboard text, host state, settings files
// and notification replies. JUCE's parser recurses once per nesting level and, reading from a
// file, follows external entities; so every document is size-capped, read into a String, refused
// when it declares a DTD or entity, and its nesting is measured by a flat scan before it is parsed.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

class SafeXml
{
public:
    static constexpr size_t documentSizeLimit = 64 * 1024;
    static constexpr size_t replySizeLimit = 16 * 1024;

    struct Limits
    {
        size_t maxBytes = documentSizeLimit;
        int maxDepth = 1;   // the root element is depth 1
    };

    /** The checks alone: size, no DTD or entity declaration, nesting within maxDepth. */
    static bool isAcceptable (const juce::String& text, const Limits& limits);

    /** The document element of the text, or null when the text is refused or no XML. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, const Limits& limits);

    /** Reads a regular file of at most maxBytes into text (BOMs honoured); false when the file is
        missing, no regular file, unreadable or too big. */
    static bool readText (const juce::File& file, size_t maxBytes, juce::String& text);

    /** readText, then parse. */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, const Limits& limits);
};
