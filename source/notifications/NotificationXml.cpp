/*
 * Guards XML parsing: a byte cap and a scan of the raw markup decide whether the text reaches
 * JUCE's parser at all. The scan skips comments, CDATA sections and processing instructions,
 * refuses any other "<!" construct, and counts open elements against the depth limit.
 */
#include "NotificationXml.h"

#include <string>

namespace vellum
{
namespace
{
// Walks the markup without building anything: false for a declaration or a nesting level beyond
// maxDepth. Malformed text is left for the parser to refuse.
bool isShallowAndUndeclared (const std::string& xml, int maxDepth)
{
    const auto skipPast = [&xml] (size_t from, const char* end) {
        const auto at = xml.find (end, from);
        return at == std::string::npos ? xml.size() : at + std::char_traits<char>::length (end);
    };

    int depth = 0;

    // Example with maxDepth 1: in "<a><b/></a>" the self-closing b adds no level and the text
    // passes, but "<a><b></b></a>" reaches depth 2 and is refused.
    for (size_t i = xml.find ('<'); i < xml.size(); i = xml.find ('<', i))
    {
        if (xml.compare (i, 4, "<!--") == 0)
            i = skipPast (i + 4, "-->");
        else if (xml.compare (i, 9, "<![CDATA[") == 0)
            i = skipPast (i + 9, "]]>");
        else if (xml.compare (i, 2, "<?") == 0)
            i = skipPast (i + 2, "?>");
        else if (xml.compare (i, 2, "<!") == 0)
            return false;
        else if (xml.compare (i, 2, "</") == 0)
        {
            --depth;
            i = skipPast (i + 2, ">");
        }
        else
        {
            // Quotes are tracked so that a '>' inside an attribute value does not end the tag.
            char quote = 0;
            size_t j = i + 1;

            for (; j < xml.size(); ++j)
            {
                const auto c = xml[j];

                if (quote != 0)
                    quote = (c == quote) ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }

            // A tag cut off at the end of the text also counts as a level.
            if (j >= xml.size() || xml[j - 1] != '/')
                if (++depth > maxDepth)
                    return false;

            i = j + 1;
        }
    }

    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseGuardedXml (const juce::String& text, int maxBytes, int maxDepth)
{
    // Measured in UTF-8 bytes, not characters.
    if ((int) text.getNumBytesAsUTF8() > maxBytes)
        return nullptr;

    if (! isShallowAndUndeclared (text.toStdString(), maxDepth))
        return nullptr;

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}
} // namespace vellum
