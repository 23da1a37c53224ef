// Fixed texts kept out of a plain strings search of the binary: each is scrambled when compiled
// and decoded on use. This hides nothing from anyone who looks; it only keeps the texts from
// standing in the binary as they are.
#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace vellum
{
template <std::size_t size>
class ScrambledText
{
public:
    constexpr ScrambledText (const char (&plain)[size])
    {
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = (char) ((unsigned char) plain[i] ^ keyAt (i));
    }

    juce::String decode() const
    {
        char plain[size] {};

        for (std::size_t i = 0; i < size; ++i)
            plain[i] = (char) ((unsigned char) bytes[i] ^ keyAt (i));

        return juce::String::fromUTF8 (plain, (int) size - 1);
    }

private:
    static constexpr unsigned char keyAt (std::size_t i) { return (unsigned char) (0x5b + 29 * i); }

    char bytes[size] {};
};
} // namespace vellum
