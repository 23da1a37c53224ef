// The band-by-band PNG decoder: the very pixels JUCE's own loader gives, for every skin image and
// for the other PNG colour types, and an early end when asked to stop.
#include <gtest/gtest.h>

#include "vellum/SharedData.h"
#include "vellum/StoppablePngDecoder.h"

#include <BinaryData.h>

#include <cstring>
#include <vector>

#include <zlib.h>

using vellum::StoppablePngDecoder;

namespace
{
/** Empty when both images hold the same format, size and pixels; otherwise what differs. */
juce::String differenceBetween (const juce::Image& a, const juce::Image& b)
{
    // Different format or bounds end the comparison before any pixel is read.
    if (a.getFormat() != b.getFormat() || a.getBounds() != b.getBounds())
        return "format or size";
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    // Compares only width times pixelStride bytes per row, so any padding after the last pixel is
    // ignored; the first differing row is named.
    for (int y = 0; y < a.getHeight(); ++y)
        if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (a.getWidth() * pa.pixelStride)) != 0)
            return "row " + juce::String (y);
    return {};
}

juce::MemoryBlock pngOf (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    // JUCE's own PNG writer makes a file the decoder under test must read back.
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// 37x131 pixels whose channels come from x and y, wrapping through the uint8 casts; ARGB alpha
// (x*y)&0xff spans many levels including 0, while RGB stays opaque.
juce::Image pattern (juce::Image::PixelFormat format)
{
    juce::Image image (format, 37, 131, true, juce::SoftwareImageType());
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 3), (juce::uint8) (x ^ y),
                                                  (juce::uint8) (format == juce::Image::RGB ? 255 : (x * y) & 0xff)));
    return image;
}

// Grey, palette and 16-bit files, which JUCE cannot write: put together chunk by chunk.
juce::MemoryBlock handMadePng (int colourType, int bitDepth, int width, int height, const std::vector<juce::uint8>& rows,
                               const std::vector<juce::uint8>& palette = {}, const std::vector<juce::uint8>& transparency = {})
{
    juce::MemoryOutputStream out;
    // PNG stores integers big-endian, four bytes each.
    const auto bigEndian = [&out] (juce::uint32 v) { out.writeIntBigEndian ((int) v); };
    // Each chunk is its body length, the four-byte type, the body, then a CRC-32 over type and
    // body but not the length, as the PNG format requires.
    const auto chunk = [&] (const char* type, const juce::MemoryBlock& body)
    {
        juce::MemoryBlock typed (type, 4);
        typed.append (body.getData(), body.getSize());
        bigEndian ((juce::uint32) body.getSize());
        out.write (typed.getData(), typed.getSize());
        bigEndian ((juce::uint32) crc32 (0, static_cast<const Bytef*> (typed.getData()), (uInt) typed.getSize()));
    };

    // The fixed eight-byte PNG signature that opens every file.
    const unsigned char signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    out.write (signature, sizeof (signature));

    juce::MemoryOutputStream header;
    header.writeIntBigEndian (width);
    header.writeIntBigEndian (height);
    // After width and height: bit depth, colour type, then zero for compression, filter method and
    // interlace.
    for (int b : { bitDepth, colourType, 0, 0, 0 })
        header.writeByte ((char) b);
    chunk ("IHDR", header.getMemoryBlock());
    // PLTE and tRNS are written only when given, and before IDAT as PNG requires.
    if (! palette.empty())
        chunk ("PLTE", juce::MemoryBlock (palette.data(), palette.size()));
    if (! transparency.empty())
        chunk ("tRNS", juce::MemoryBlock (transparency.data(), transparency.size()));

    // compressBound gives a worst-case buffer; compress writes the zlib stream IDAT holds and
    // shrinks packedSize to its real length.
    std::vector<Bytef> packed (compressBound ((uLong) rows.size()));
    auto packedSize = (uLongf) packed.size();
    compress (packed.data(), &packedSize, rows.data(), (uLong) rows.size());
    chunk ("IDAT", juce::MemoryBlock (packed.data(), packedSize));
    // IEND always has an empty body.
    chunk ("IEND", {});
    return out.getMemoryBlock();
}
} // namespace

TEST (StoppablePngDecoder, GivesJuceLoadersPixelsForEverySkinImageAndColourType)
{
    struct Case
    {
        juce::String name;
        juce::MemoryBlock png;
    };
    std::vector<Case> cases;
    // One case per role, read from its embedded resource.
    for (int r = 0; r < SharedData::numRoles; ++r)
    {
        int size = 0;
        const auto name = SharedData::resourceNameFor ((SharedData::Role) r);
        const auto* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr) << name;
        cases.push_back ({ name, juce::MemoryBlock (data, (size_t) size) });
    }
    cases.push_back ({ "rgb", pngOf (pattern (juce::Image::RGB)) });
    cases.push_back ({ "argb", pngOf (pattern (juce::Image::ARGB)) });
    // Each row starts with its filter byte (0: none).
    cases.push_back ({ "grey", handMadePng (0, 8, 2, 2, { 0, 10, 200, 0, 255, 0 }) });
    // Colour type 4 stores grey then alpha per pixel: two pixels give four bytes after each row's
    // filter byte.
    cases.push_back ({ "grey and alpha", handMadePng (4, 8, 2, 2, { 0, 10, 200, 250, 60, 0, 128, 0, 40, 255 }) });
    // Colour type 3 with three palette entries; tRNS covers only indices 0 and 1, so index 2 stays
    // opaque by the PNG rule for missing entries.
    cases.push_back ({ "palette with transparency",
                       handMadePng (3, 8, 3, 1, { 0, 0, 1, 2 }, { 255, 0, 0, 0, 255, 0, 0, 0, 255 }, { 0, 128 }) });
    // Each row holds one pixel as three 16-bit big-endian samples, six bytes after the filter
    // byte.
    cases.push_back ({ "16-bit rgb", handMadePng (2, 16, 1, 2, { 0, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc,
                                                                 0, 0xff, 0xff, 0, 0, 0x80, 0x01 }) });

    for (const auto& c : cases)
    {
        // JUCE's own loader is the reference every case must match byte for byte.
        const auto expected = juce::ImageFileFormat::loadFrom (c.png.getData(), c.png.getSize());
        ASSERT_TRUE (expected.isValid()) << c.name;
        // An empty stop test lets the decode run to the end.
        const auto decoded = StoppablePngDecoder::decode (c.png.getData(), c.png.getSize(), {});
        EXPECT_EQ (differenceBetween (decoded, expected), juce::String()) << c.name;
    }
}

TEST (StoppablePngDecoder, StopsWithinABandAndRefusesWhatIsNoPng)
{
    int size = 0;
    const auto* strip = BinaryData::getNamedResource ("knob_grey_png", size);
    ASSERT_NE (strip, nullptr);

    // Asked once per band: a stop at the third question leaves after two bands of a 19350-row strip.
    int asked = 0;
    // The stop test returns true on its third call.
    const auto stopped = StoppablePngDecoder::decode (strip, (size_t) size, [&] { return ++asked == 3; });
    // A stopped decode gives an invalid image rather than a partial one.
    EXPECT_FALSE (stopped.isValid());
    EXPECT_EQ (asked, 3);

    asked = 0;
    EXPECT_TRUE (StoppablePngDecoder::decode (strip, (size_t) size, [&] { ++asked; return false; }).isValid());
    // Ceiling division: with rowsPerBand of 64 the 19350 rows would take 303 bands and so 303
    // questions.
    EXPECT_EQ (asked, (19350 + StoppablePngDecoder::rowsPerBand - 1) / StoppablePngDecoder::rowsPerBand);

    // Truncated, corrupted and foreign data give an invalid image, never a crash.
    juce::MemoryBlock cut (strip, (size_t) size / 2);
    juce::MemoryBlock bent (strip, (size_t) size);
    // Flips several bits of byte 200 in a full-length copy.
    static_cast<char*> (bent.getData())[200] ^= 0x5a;
    const char text[] = "not a png at all";
    EXPECT_FALSE (StoppablePngDecoder::decode (cut.getData(), cut.getSize(), {}).isValid());
    EXPECT_FALSE (StoppablePngDecoder::decode (bent.getData(), bent.getSize(), {}).isValid());
    EXPECT_FALSE (StoppablePngDecoder::decode (text, sizeof (text), {}).isValid());
    // A null pointer with size zero must also give an invalid image.
    EXPECT_FALSE (StoppablePngDecoder::decode (nullptr, 0, {}).isValid());
}
