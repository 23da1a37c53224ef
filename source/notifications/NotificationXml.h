// Parsing outside XML (notification replies, the cache, settings files) safely: a size cap, no
// document type or entity declarations (the parser would open the files they name), no nesting
// deeper than the format has (the parser recurses per level), and parsed from text only.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vellum
{
/** The document's root element, or null when the text is over maxBytes, declares a document type
    or entity, nests elements deeper than maxDepth, or is not well-formed XML. */
std::unique_ptr<juce::XmlElement> parseGuardedXml (const juce::String& text, int maxBytes, int maxDepth);
} // namespace vellum
