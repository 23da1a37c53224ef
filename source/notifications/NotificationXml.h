// Parsing outside XML (notification replies, the cache, settings files) safely: a size cap, no
// document type or entity declarations (the parser would open the files they name), parsed from
// text only, and only the outer element, so deep nesting costs no stack.
#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace vellum
{
/** The document's outer element with its attributes, or null when the text is over maxBytes,
    declares a document type or entity, or holds no element. */
std::unique_ptr<juce::XmlElement> parseOuterElement (const juce::String& text, int maxBytes);
} // namespace vellum
