// The processor's bytes as every format stores them (magic, length, settings text, NUL), read
// back into the settings element so a test can name the value that differs.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace grainfold::lv2test
{
inline std::unique_ptr<juce::XmlElement> settingsOf (const std::string& chunk)
{
    if (chunk.size() <= 8 || juce::ByteOrder::littleEndianInt (chunk.data()) != 0x21324356u)
        return {};
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (chunk.data() + 4);
    if (length > chunk.size() - 8)
        return {};
    return juce::parseXML (juce::String::fromUTF8 (chunk.data() + 8, (int) length));
}

/** The processor's bytes inside a VST3 component state: from the processor's magic, as long as
    its own length field says, plus the closing NUL the length leaves out (the wrapper's and
    JUCE's own data follow them). */
inline std::string processorChunkIn (const std::string& component)
{
    const auto at = component.find (std::string ("\x56\x43\x32\x21", 4));
    if (at == std::string::npos || component.size() - at < 9)
        return {};
    const auto length = (size_t) juce::ByteOrder::littleEndianInt (component.data() + at + 4);
    return component.substr (at, 9 + length);
}

/** A parameter's normalised value in a chunk, by the attribute the settings text names it with. */
inline double savedValue (const std::string& chunk, const char* attribute)
{
    const auto settings = settingsOf (chunk);
    return settings != nullptr ? settings->getDoubleAttribute (attribute, -1.0) : -1.0;
}
} // namespace grainfold::lv2test
