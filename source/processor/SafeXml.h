// The one gate for XML that comes from outside: presets, clipboard text, host state, settings files
// and notification replies. JUCE's XmlDocument is not made for hostile text (a processing
// instruction inside an element loops for ever, a multi-byte sequence cut short at the end reads
// past the buffer, it recurses once per nesting level, and reading from a file it follows external
// entities). So every document is size-capped, read into a String, and checked by expat, a parser
// built for hostile input, before JUCE sees it: well-formed, valid UTF-8, no DTD or entity
// declaration, no processing instruction or CDATA section, nesting within the format's depth.
// Only then does JUCE parse the very same text, so accepted documents read exactly as before.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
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

    enum class Verdict
    {
        accepted,
        noElement,   // blank, or nothing but a declaration and comments: nothing to lose
        refused
    };

    /** The checks alone: size, well-formed UTF-8 XML, no DTD, entity declaration, processing
        instruction or CDATA section, nesting within maxDepth. */
    static Verdict check (const juce::String& text, const Limits& limits);
    static bool isAcceptable (const juce::String& text, const Limits& limits);

    /** The document element of the text, or null when the text is refused or no XML. */
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, const Limits& limits);
    static std::unique_ptr<juce::XmlElement> parse (const juce::String& text, const Limits& limits, Verdict& verdict);

    /** Reads a regular file of at most maxBytes into text (BOMs honoured); false when the file is
        missing, no regular file, unreadable or too big. */
    static bool readText (const juce::File& file, size_t maxBytes, juce::String& text);

    /** readText, then parse. */
    static std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file, const Limits& limits);

    /** The text with every character XML 1.0 cannot hold (controls but tab, CR and LF; surrogates;
        U+FFFE and U+FFFF) and every byte that is no part of valid UTF-8 replaced by U+FFFD, so that
        an attribute holding it saves as a document this guard accepts. Text that needs no change
        comes back as it is. */
    static juce::String carriableText (const juce::String& text);

    /** How many documents have reached the well-formedness check in this process: a count of the
        parsing work, so a test can see how many documents one call read. */
    static std::uint64_t documentsChecked() noexcept;
};

/** documentsChecked, exported by the plug-in modules, where a test host can find it by name. */
extern "C"
#if defined (_WIN32)
__declspec (dllexport)
#else
__attribute__ ((visibility ("default")))
#endif
std::uint64_t grainfoldDocumentsChecked();
