// Fixed texts that are kept out of a plain strings search of the binary: each character is stored
// XOR 5 and revealed at run time.
#pragma once

#include <juce_core/juce_core.h>

namespace scrambled
{
inline juce::String reveal (const char* text)
{
    juce::String out;
    for (auto c : juce::String (text))
        out += (juce::juce_wchar) (c ^ 0x05);
    return out;
}
} // namespace scrambled
