#include "StoppablePngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace vellum
{
namespace
{
struct Reader
{
    const juce::uint8* data;
    size_t size, position;
};

void readFromMemory (png_structp png, png_bytep out, png_size_t length)
{
    auto& r = *static_cast<Reader*> (png_get_io_ptr (png));
    if (length > r.size - r.position)
        png_error (png, "read past the end");
    std::memcpy (out, r.data + r.position, length);
    r.position += length;
}

void ignoreWarning (png_structp, png_const_charp) {}

// A broken image is no news to print: the caller gets an invalid image.
[[noreturn]] void leaveQuietly (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

// The transforms JUCE's own loader asks for, so the pixels come out the same: 8 bits per channel,
// palettes and grey expanded to RGB, an alpha byte added where the file has none.
void requestRgba (png_structp png, png_infop info, int bitDepth, int colourType)
{
    if (bitDepth == 16)
        png_set_strip_16 (png);
    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8)
        png_set_expand (png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);
    if (png_get_valid (png, info, PNG_INFO_tRNS))
        png_set_expand (png);
    png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
}

juce::Image toImage (bool hasAlpha, int width, int height, const std::vector<juce::uint8>& rgba)
{
    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, hasAlpha);
    image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());
    hasAlpha = image.hasAlphaChannel();

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
    {
        const auto* src = rgba.data() + (size_t) y * (size_t) width * 4;
        auto* dest = pixels.getLinePointer (y);
        for (int x = 0; x < width; ++x, src += 4, dest += pixels.pixelStride)
        {
            if (hasAlpha)
            {
                auto* p = reinterpret_cast<juce::PixelARGB*> (dest);
                p->setARGB (src[3], src[0], src[1], src[2]);
                p->premultiply();
            }
            else
            {
                reinterpret_cast<juce::PixelRGB*> (dest)->setARGB (0, src[0], src[1], src[2]);
            }
        }
    }
    return image;
}

// Everything libpng may jump out of lives in the caller, so no destructor is skipped by longjmp.
struct Decode
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<juce::uint8> rgba;
    std::vector<png_bytep> rows;
    png_uint_32 width = 0, height = 0;
    bool hasAlpha = false;

    ~Decode() { png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr); }

    // 1: finished, 0: stopped, -1: not a PNG this decoder can read.
    int run (Reader& reader, const std::function<bool()>& shouldStop)
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return -1;

        png_set_read_fn (png, &reader, readFromMemory);
        png_read_info (png, info);
        int bitDepth = 0, colourType = 0;
        png_get_IHDR (png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);

        png_bytep transAlpha = nullptr;
        png_color_16p transColour = nullptr;
        int numTrans = 0;
        png_get_tRNS (png, info, &transAlpha, &numTrans, &transColour);
        hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || numTrans != 0;

        requestRgba (png, info, bitDepth, colourType);
        const int passes = png_set_interlace_handling (png);
        png_read_update_info (png, info);

        rgba.resize ((size_t) width * height * 4);
        rows.resize (height);
        for (png_uint_32 y = 0; y < height; ++y)
            rows[y] = rgba.data() + (size_t) y * width * 4;

        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
            {
                if (y % StoppablePngDecoder::rowsPerBand == 0 && shouldStop && shouldStop())
                    return 0;
                png_read_row (png, rows[y], nullptr);
            }

        png_read_end (png, nullptr);
        return 1;
    }
};
} // namespace

juce::Image StoppablePngDecoder::decode (const void* data, size_t size, const std::function<bool()>& shouldStop)
{
    if (data == nullptr || size < 8 || png_sig_cmp (static_cast<png_const_bytep> (data), 0, 8) != 0)
        return {};

    Decode d;
    d.png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, leaveQuietly, ignoreWarning);
    if (d.png == nullptr)
        return {};
    d.info = png_create_info_struct (d.png);
    if (d.info == nullptr)
        return {};

    Reader reader { static_cast<const juce::uint8*> (data), size, 0 };
    if (d.run (reader, shouldStop) != 1)
        return {};
    return toImage (d.hasAlpha, (int) d.width, (int) d.height, d.rgba);
}
} // namespace vellum
