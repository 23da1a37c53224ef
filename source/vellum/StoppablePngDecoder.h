// Decodes a PNG into the same image that juce::ImageFileFormat::loadFrom gives, a band of rows at a
// time, asking between bands whether to give up. A knob filmstrip takes a good part of a second to
// decode in one piece; here a thread being stopped leaves within a band (a few milliseconds).
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace vellum
{
class StoppablePngDecoder
{
public:
    /** Rows decoded between two checks of shouldStop. */
    static constexpr int rowsPerBand = 64;

    /** The decoded image, or an invalid one when the data is no PNG or shouldStop said yes. */
    static juce::Image decode (const void* data, size_t size, const std::function<bool()>& shouldStop);
};
} // namespace vellum
