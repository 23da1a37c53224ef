// Strict UTF-8: no overlong form, no surrogate, nothing beyond U+10FFFF, no cut-short sequence.
// JUCE 7.0.5's own check takes overlong forms (C0 AF reads as "/"), so names and documents from
// outside are measured with this one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vellum::StrictUtf8
{
/** The length of the one sequence at bytes[0..available) and its code point in c; 0 when the bytes
    there are no valid sequence. */
inline int decode (const unsigned char* bytes, size_t available, std::uint32_t& c) noexcept
{
    const auto lead = bytes[0];
    if (lead < 0x80)
    {
        c = lead;
        return 1;
    }

    int length = 0;
    std::uint32_t lowest = 0;
    if      (lead >= 0xc2 && lead <= 0xdf) { length = 2; lowest = 0x80;    c = lead & 0x1fu; }
    else if (lead >= 0xe0 && lead <= 0xef) { length = 3; lowest = 0x800;   c = lead & 0x0fu; }
    else if (lead >= 0xf0 && lead <= 0xf4) { length = 4; lowest = 0x10000; c = lead & 0x07u; }
    else return 0;

    if ((size_t) length > available)
        return 0;

    for (int i = 1; i < length; ++i)
    {
        if ((bytes[i] & 0xc0) != 0x80)
            return 0;
        c = (c << 6) | (bytes[i] & 0x3fu);
    }

    return c >= lowest && c <= 0x10ffff && ! (c >= 0xd800 && c <= 0xdfff) ? length : 0;
}

/** True when all numBytes bytes are strict UTF-8. */
inline bool isValid (const char* text, size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    for (size_t i = 0; i < numBytes;)
    {
        std::uint32_t c = 0;
        const auto length = decode (bytes + i, numBytes - i, c);
        if (length == 0)
            return false;
        i += (size_t) length;
    }
    return true;
}
} // namespace vellum::StrictUtf8
