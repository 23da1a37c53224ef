#include "NotificationXml.h"

namespace vellum
{
std::unique_ptr<juce::XmlElement> parseOuterElement (const juce::String& text, int maxBytes)
{
    if ((int) text.getNumBytesAsUTF8() > maxBytes)
        return nullptr;

    if (text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY"))
        return nullptr;

    juce::XmlDocument document (text);
    return document.getDocumentElement (true);
}
} // namespace vellum
