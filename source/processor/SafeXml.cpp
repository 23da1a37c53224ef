#include "SafeXml.h"

#include "Platform.h"

#include <cctype>
#include <cstring>

namespace
{
bool startsWith (const char* p, const char* end, const char* prefix) noexcept
{
    const auto n = std::strlen (prefix);
    return (size_t) (end - p) >= n && std::memcmp (p, prefix, n) == 0;
}

const char* findText (const char* p, const char* end, const char* what) noexcept
{
    const auto n = std::strlen (what);
    for (; (size_t) (end - p) >= n; ++p)
        if (std::memcmp (p, what, n) == 0)
            return p;
    return nullptr;
}

bool isNameByte (unsigned char c) noexcept
{
    return std::isalnum (c) != 0 || c == '_' || c == '-' || c == ':' || c == '.' || c >= 0x80;
}

bool isBlank (unsigned char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Follows the parser's idea of the structure closely enough to bound its recursion: every start tag
// that is not closed by "/>" opens a level, every "</" closes one. Anything inside a tag that the
// writer never produces (a stray quote, '<', a missing value) refuses the document rather than
// guessing how the parser would resynchronise. Running out of text is fine: no level opens after it.
bool nestingWithin (const char* p, const char* end, int maxDepth) noexcept
{
    int depth = 0;

    while (p < end)
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }

        if (startsWith (p, end, "<!--") || startsWith (p, end, "<![CDATA[") || startsWith (p, end, "<?"))
        {
            const char* closer = p[1] == '?' ? "?>" : (p[2] == '-' ? "-->" : "]]>");
            p = findText (p + 2, end, closer);
            if (p == nullptr)
                return true;
            p += std::strlen (closer);
            continue;
        }

        if (p[1] == '!')
            return false;   // DOCTYPE, ENTITY or another declaration

        if (p + 1 < end && p[1] == '/')
        {
            if (depth == 0)
                return false;
            --depth;
            p = findText (p, end, ">");
            if (p == nullptr)
                return true;
            ++p;
            continue;
        }

        // A start tag: its name must follow at once.
        ++p;
        if (p == end)
            return true;
        if (! isNameByte ((unsigned char) *p))
            return false;
        if (++depth > maxDepth)
            return false;
        while (p < end && isNameByte ((unsigned char) *p))
            ++p;

        for (;;)
        {
            while (p < end && isBlank ((unsigned char) *p))
                ++p;
            if (p == end)
                return true;

            if (*p == '>')
            {
                ++p;
                break;
            }

            if (*p == '/' && p + 1 < end && p[1] == '>')
            {
                p += 2;
                --depth;
                break;
            }

            if (! isNameByte ((unsigned char) *p))
                return false;
            while (p < end && isNameByte ((unsigned char) *p))
                ++p;
            while (p < end && isBlank ((unsigned char) *p))
                ++p;
            if (p == end)
                return true;
            if (*p++ != '=')
                return false;
            while (p < end && isBlank ((unsigned char) *p))
                ++p;
            if (p == end)
                return true;
            if (*p != '"' && *p != '\'')
                return false;
            const auto* closingQuote = static_cast<const char*> (std::memchr (p + 1, *p, (size_t) (end - p - 1)));
            if (closingQuote == nullptr)
                return true;
            p = closingQuote + 1;
        }
    }

    return true;
}
} // namespace

bool SafeXml::isAcceptable (const juce::String& text, const Limits& limits)
{
    const auto numBytes = text.getNumBytesAsUTF8();
    if (numBytes > limits.maxBytes)
        return false;

    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return false;

    const char* start = text.toRawUTF8();
    return nestingWithin (start, start + numBytes, limits.maxDepth);
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text, const Limits& limits)
{
    if (! isAcceptable (text, limits))
        return {};

    // From a String: the document has no input source, so nothing outside the text is ever read.
    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

bool SafeXml::readText (const juce::File& file, size_t maxBytes, juce::String& text)
{
    if (! platform::isRegularFile (file))
        return false;

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return false;

    // Read one byte beyond the cap, so a file that grew since it was measured is still caught.
    juce::MemoryBlock bytes (maxBytes + 1);
    const auto numRead = in.read (bytes.getData(), (int) bytes.getSize());
    if (numRead < 0 || (size_t) numRead > maxBytes)
        return false;

    text = juce::String::createStringFromData (bytes.getData(), numRead);
    return true;
}

std::unique_ptr<juce::XmlElement> SafeXml::parseFile (const juce::File& file, const Limits& limits)
{
    juce::String text;
    if (! readText (file, limits.maxBytes, text))
        return {};

    return parse (text, limits);
}
