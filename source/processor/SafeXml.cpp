#include "SafeXml.h"

#include "Platform.h"
#include "vellum/StrictUtf8.h"

#include <expat.h>

#include <atomic>
#include <cstring>
#include <limits>
#include <type_traits>

namespace
{
std::atomic<std::uint64_t> checkedCount { 0 };

// What the checking parser has seen so far; any handler that meets something refused stops it.
struct Check
{
    XML_Parser parser = nullptr;
    int maxDepth = 1;
    int depth = 0;
    bool refused = false;
    bool rootClosed = false;

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }
};

Check& checkOf (void* userData) { return *static_cast<Check*> (userData); }

void XMLCALL onStartElement (void* userData, const XML_Char*, const XML_Char**)
{
    auto& check = checkOf (userData);
    if (++check.depth > check.maxDepth)
        check.refuse();
}

// JUCE's parser stops reading at the end of the document element and ignores what follows; so
// does the check, which keeps files that carry bytes after the document loading as they did.
void XMLCALL onEndElement (void* userData, const XML_Char*)
{
    auto& check = checkOf (userData);
    if (--check.depth == 0)
    {
        check.rootClosed = true;
        XML_StopParser (check.parser, XML_FALSE);
    }
}

void XMLCALL onProcessingInstruction (void* userData, const XML_Char*, const XML_Char*)
{
    checkOf (userData).refuse();
}

void XMLCALL onStartCdata (void* userData)
{
    checkOf (userData).refuse();
}

void XMLCALL onStartDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    checkOf (userData).refuse();
}

void XMLCALL onEntityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                  const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
{
    checkOf (userData).refuse();
}

// Expat reads the bytes as UTF-8 whatever the declaration says: a juce::String holds UTF-8, and
// that is what JUCE's parser reads next. The XML declaration is no processing instruction to
// expat; comments are let through, as JUCE's parser skips them wherever well-formed text has them.
SafeXml::Verdict isWellFormed (const char* bytes, size_t numBytes, int maxDepth)
{
    checkedCount.fetch_add (1, std::memory_order_relaxed);

    const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)>
        parser (XML_ParserCreate ("UTF-8"), &XML_ParserFree);
    if (parser == nullptr)
        return SafeXml::Verdict::refused;

    Check check { parser.get(), maxDepth };
    XML_SetUserData (parser.get(), &check);
    XML_SetElementHandler (parser.get(), onStartElement, onEndElement);
    XML_SetProcessingInstructionHandler (parser.get(), onProcessingInstruction);
    XML_SetStartCdataSectionHandler (parser.get(), onStartCdata);
    XML_SetStartDoctypeDeclHandler (parser.get(), onStartDoctype);
    XML_SetEntityDeclHandler (parser.get(), onEntityDeclaration);

    XML_Parse (parser.get(), bytes, (int) numBytes, XML_TRUE);

    if (check.refused)
        return SafeXml::Verdict::refused;
    if (check.rootClosed)
        return SafeXml::Verdict::accepted;
    return XML_GetErrorCode (parser.get()) == XML_ERROR_NO_ELEMENTS ? SafeXml::Verdict::noElement
                                                                      : SafeXml::Verdict::refused;
}

bool isXmlChar (juce::uint32 c) noexcept
{
    return c == 0x9 || c == 0xa || c == 0xd || (c >= 0x20 && c <= 0xd7ff)
        || (c >= 0xe000 && c <= 0xfffd) || (c >= 0x10000 && c <= 0x10ffff);
}
} // namespace

juce::String SafeXml::carriableText (const juce::String& text)
{
    // The bytes as they stand: JUCE keeps a file name's invalid UTF-8 as it came, and its own
    // measures decode it loosely.
    const auto* raw = text.toRawUTF8();
    const auto* bytes = reinterpret_cast<const unsigned char*> (raw);
    const auto numBytes = std::strlen (raw);

    juce::MemoryOutputStream out;
    bool changed = false;

    for (size_t i = 0; i < numBytes;)
    {
        std::uint32_t c = 0;
        const auto length = vellum::StrictUtf8::decode (bytes + i, numBytes - i, c);
        if (length > 0 && isXmlChar (c))
        {
            out.write (bytes + i, (size_t) length);
            i += (size_t) length;
            continue;
        }

        out.write ("\xef\xbf\xbd", 3);   // U+FFFD, one for each character or stray byte
        i += length > 0 ? (size_t) length : 1;
        changed = true;
    }

    return changed ? juce::String::fromUTF8 (static_cast<const char*> (out.getData()), (int) out.getDataSize()) : text;
}

SafeXml::Verdict SafeXml::check (const juce::String& text, const Limits& limits)
{
    // Only the raw bytes are touched before expat has checked them: JUCE's own walk over the
    // characters trusts the UTF-8 and may step past the end of a cut-short sequence.
    const auto* bytes = text.toRawUTF8();
    const auto numBytes = std::strlen (bytes);
    if (numBytes > limits.maxBytes || numBytes > (size_t) std::numeric_limits<int>::max())
        return Verdict::refused;

    return isWellFormed (bytes, numBytes, limits.maxDepth);
}

bool SafeXml::isAcceptable (const juce::String& text, const Limits& limits)
{
    return check (text, limits) == Verdict::accepted;
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text, const Limits& limits)
{
    Verdict verdict;
    return parse (text, limits, verdict);
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text, const Limits& limits, Verdict& verdict)
{
    verdict = check (text, limits);
    if (verdict != Verdict::accepted)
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

std::uint64_t SafeXml::documentsChecked() noexcept
{
    return checkedCount.load (std::memory_order_relaxed);
}

std::uint64_t grainfoldDocumentsChecked()
{
    return SafeXml::documentsChecked();
}
