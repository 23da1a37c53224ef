#include "StoppablePngDecoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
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

// One row of 8-bit RGBA into the image's pixels, as JUCE's loader converts it.
void convertRow (const juce::uint8* src, juce::uint8* dest, int width, int pixelStride, bool hasAlpha)
{
    for (int x = 0; x < width; ++x, src += 4, dest += pixelStride)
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

// Everything that must be released lives here, outside the function libpng may jump out of, so
// no destructor is skipped by longjmp.
struct Decode
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    juce::Image image;
    std::unique_ptr<juce::Image::BitmapData> pixels;
    std::vector<juce::uint8> rgba; // one row; the whole image only for an interlaced file

    ~Decode() { png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr); }

    // 1: finished, 0: stopped, -1: not a PNG this decoder can read.
    int run (Reader& reader, const std::function<bool()>& shouldStop)
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return -1;

        png_set_read_fn (png, &reader, readFromMemory);
        png_read_info (png, info);
        png_uint_32 width = 0, height = 0;
        int bitDepth = 0, colourType = 0;
        png_get_IHDR (png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);

        png_bytep transAlpha = nullptr;
        png_color_16p transColour = nullptr;
        int numTrans = 0;
        png_get_tRNS (png, info, &transAlpha, &numTrans, &transColour);
        bool hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || numTrans != 0;

        requestRgba (png, info, bitDepth, colourType);
        const int passes = png_set_interlace_handling (png);
        png_read_update_info (png, info);

        image = juce::Image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) width, (int) height, hasAlpha);
        image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());
        hasAlpha = image.hasAlphaChannel();
        pixels = std::make_unique<juce::Image::BitmapData> (image, juce::Image::BitmapData::writeOnly);

        // Rows go straight into the image; an interlaced file needs every row until its last pass.
        const size_t rowBytes = (size_t) width * 4;
        rgba.resize (passes > 1 ? rowBytes * height : rowBytes);
        const auto rowOf = [&] (png_uint_32 y) { return rgba.data() + (passes > 1 ? rowBytes * y : 0); };

        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
            {
                if (y % StoppablePngDecoder::rowsPerBand == 0 && shouldStop && shouldStop())
                    return 0;
                png_read_row (png, rowOf (y), nullptr);
                if (pass == passes - 1)
                    convertRow (rowOf (y), pixels->getLinePointer ((int) y), (int) width, pixels->pixelStride, hasAlpha);
            }

        png_read_end (png, nullptr);
        pixels.reset();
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
    return d.image;
}
} // namespace vellum
