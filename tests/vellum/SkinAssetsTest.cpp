// The embedded artwork: every resource the code names is there, decodes, and has its size; the
// knob filmstrips put their pointer where the knob expects it.
#include <gtest/gtest.h>

#include "vellum/SharedData.h"
#include "vellum/VellumLookAndFeel.h"

#include <BinaryData.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
// Copies a named embedded resource; an unknown name gives an empty block, which later decodes to
// an invalid image, so the tests fail on a check rather than reading a null pointer.
juce::MemoryBlock resource (const char* name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

juce::Image decode (const char* name)
{
    const auto data = resource (name);
    // Format is detected from the data; empty or undecodable data gives an invalid image.
    return juce::ImageFileFormat::loadFrom (data.getData(), data.getSize());
}

float luminance (juce::Colour c)
{
    // Weights sum to 1, so the result stays on the 0 to 255 scale: opaque white gives 255.
    return 0.299f * (float) c.getRed() + 0.587f * (float) c.getGreen() + 0.114f * (float) c.getBlue();
}

// The six knob filmstrips, each checked by the pointer-angle test.
const char* const knobStrips[] = { "knob_grey_png", "knob_green_png", "knob_orange_png",
                                   "knob_blue_png", "knob_red_png", "knob_yellow_png" };
} // namespace

TEST (SkinAssets, EveryPngDecodesAtItsSize)
{
    struct Row
    {
        const char* name;
        int w, h;
        // Marks the one image not required to carry an alpha channel.
        bool opaque;
    };
    const Row rows[] = {
        { "background_png", 1800, 890, true },
        { "knob_grey_png", 150, 19350, false }, { "knob_green_png", 150, 19350, false },
        { "knob_orange_png", 150, 19350, false }, { "knob_blue_png", 150, 19350, false },
        { "knob_red_png", 150, 19350, false }, { "knob_yellow_png", 150, 19350, false },
        { "switch_on_png", 65, 33, false }, { "switch_off_png", 65, 33, false },
        { "module2knobs_png", 208, 794, false }, { "module2knobs2_png", 208, 794, false },
        { "module3knobs_png", 208, 794, false }, { "module6knobs_png", 420, 794, false },
        { "lock_png", 64, 64, false },
        { "prev_on_2x_png", 42, 24, false }, { "prev_off_2x_png", 42, 24, false },
        { "next_on_2x_png", 42, 24, false }, { "next_off_2x_png", 42, 24, false },
        { "save_on_2x_png", 62, 50, false }, { "save_off_2x_png", 62, 50, false },
        { "delete_on_2x_png", 62, 50, false }, { "delete_off_2x_png", 62, 50, false },
        { "random_on_2x_png", 62, 50, false }, { "random_off_2x_png", 62, 50, false },
        { "bell_on_2x_png", 40, 40, false }, { "bell_off_2x_png", 40, 40, false },
        { "more_on_2x_png", 40, 40, false }, { "more_off_2x_png", 40, 40, false },
        { "bypass_on_2x_png", 40, 40, false }, { "bypass_off_2x_png", 40, 40, false },
    };

    for (const auto& row : rows)
    {
        const auto image = decode (row.name);
        ASSERT_TRUE (image.isValid()) << row.name;
        EXPECT_EQ (image.getWidth(), row.w) << row.name;
        EXPECT_EQ (image.getHeight(), row.h) << row.name;
        // Only non-opaque rows must carry alpha; the background is not checked either way.
        if (! row.opaque)
        {
            EXPECT_TRUE (image.hasAlphaChannel()) << row.name;
        }
    }
}

TEST (SkinAssets, TopBarPairsHaveTheLighterImageOn)
{
    for (const auto* glyph : { "prev", "next", "save", "delete", "random", "bell", "more", "bypass" })
    {
        // Brightest opaque pixel only, so antialiased and transparent edges cannot raise the
        // result.
        const auto brightestOf = [] (const juce::Image& image)
        {
            float best = 0.0f;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y).getAlpha() == 255)
                        best = std::max (best, luminance (image.getPixelAt (x, y)));
            return best;
        };
        const auto on = decode ((juce::String (glyph) + "_on_2x_png").toRawUTF8());
        const auto off = decode ((juce::String (glyph) + "_off_2x_png").toRawUTF8());
        // The on image must beat the off image by more than 40 luminance, and the off image must
        // itself exceed 100.
        EXPECT_GT (brightestOf (on), brightestOf (off) + 40.0f) << glyph;
        EXPECT_GT (brightestOf (off), 100.0f) << glyph << " off must stay visible on the dark box";
    }
}

TEST (SkinAssets, KnobPointerTurnsFromMinus135To135Degrees)
{
    constexpr int frame = SharedData::filmstripFrameSize;
    for (const auto* name : knobStrips)
    {
        const auto strip = decode (name);
        // The strip must hold exactly filmstripFrames frames of filmstripFrameSize rows each.
        ASSERT_EQ (strip.getHeight(), frame * SharedData::filmstripFrames) << name;

        // Frame 0 expects -135 degrees, frame 64 expects 0 and frame 128 expects +135.
        for (const int index : { 0, 64, 128 })
        {
            // The pointer is the dark stretch of a ring inside the cap: take its middle.
            const float expected = -135.0f + 270.0f * (float) index / 128.0f;
            float darkest = 1.0e9f, sum = 0.0f;
            int count = 0;
            // Walks a circle of radius 25 around (75, 75) in 720 half-degree steps from -180;
            // angles run clockwise from straight up, with y negated because image rows grow
            // downward.
            for (int step = 0; step < 720; ++step)
            {
                const float degrees = -180.0f + (float) step * 0.5f;
                const float radians = juce::degreesToRadians (degrees);
                const int x = juce::roundToInt (75.0f + 25.0f * std::sin (radians));
                const int y = juce::roundToInt (75.0f - 25.0f * std::cos (radians));
                const float l = luminance (strip.getPixelAt (x, index * frame + y));
                darkest = std::min (darkest, l);
                // Pixels under luminance 100 count as pointer and their angles are averaged: a
                // pointer spanning -140 to -130 gives -135.
                if (l < 100.0f)
                    sum += degrees, ++count;
            }
            ASSERT_GT (count, 0) << name << " frame " << index;
            EXPECT_NEAR (sum / (float) count, expected, 2.0f) << name << " frame " << index;
            // The darkest sample must be under 80, so the ring really crosses a dark pointer and
            // not just mid-grey.
            EXPECT_LT (darkest, 80.0f) << name << " frame " << index;
        }

        // Transparent outside the knob, opaque at the cap's centre.
        EXPECT_EQ (strip.getPixelAt (2, 2).getAlpha(), 0) << name;
        // Both corner probes are taken relative to a frame's top-left: (2, 2) in frame 0 and (147,
        // 147) in frame 64.
        EXPECT_EQ (strip.getPixelAt (147, 64 * frame + 147).getAlpha(), 0) << name;
        EXPECT_EQ (strip.getPixelAt (75, 64 * frame + 75 + 30).getAlpha(), 255) << name;
    }
}

TEST (SkinAssets, BackgroundTopBarIsLightForTheDarkLogoAndName)
{
    const auto background = decode ("background_png");
    // Every fourth row of the top 88 and every fiftieth column must exceed luminance 200.
    for (int y = 0; y < 88; y += 4)
        for (int x = 0; x < 1800; x += 50)
            ASSERT_GT (luminance (background.getPixelAt (x, y)), 200.0f) << x << "," << y;
}

TEST (SkinAssets, TwoKnobPanelVariantsDifferOnlyInTheTopLeftScrew)
{
    const auto a = decode ("module2knobs_png");
    const auto b = decode ("module2knobs2_png");
    bool differsInScrew = false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            // Every pixel is compared; differences are allowed only in the 32x32 top-left square,
            // and at least one must occur there.
            const bool same = a.getPixelAt (x, y) == b.getPixelAt (x, y);
            if (x < 32 && y < 32)
                differsInScrew = differsInScrew || ! same;
            else
                ASSERT_TRUE (same) << x << "," << y;
        }
    EXPECT_TRUE (differsInScrew);
}

TEST (SkinAssets, SwitchThumbSitsRightWhenOn)
{
    const auto brightHalf = [] (const juce::Image& image)
    {
        float left = 0.0f, right = 0.0f;
        for (int y = 8; y < 25; ++y)
            for (int x = 0; x < 65; ++x)
                (x < 32 ? left : right) += luminance (image.getPixelAt (x, y));
        // Sums luminance over rows 8 to 24; column 32 onwards counts as the right half, and a tie
        // gives -1.
        return right > left ? 1 : -1;
    };
    EXPECT_EQ (brightHalf (decode ("switch_on_png")), 1);
    EXPECT_EQ (brightHalf (decode ("switch_off_png")), -1);
}

TEST (SkinAssets, SvgsDecodeAndAreDrawnInBlack)
{
    for (const auto* name : { "corner_svg", "locksolid_svg", "unlocksolid_svg", "morrowtonelogo_svg",
                              "discord_svg", "instagram_svg", "twitter_svg", "facebook_svg", "youtube_svg",
                              "download_svg", "mehblank_svg", "newspaper_svg" })
    {
        const auto data = resource (name);
        // A missing resource gives an empty block and fails here before any parse.
        ASSERT_GT (data.getSize(), 0u) << name;
        auto drawable = juce::Drawable::createFromImageData (data.getData(), data.getSize());
        ASSERT_NE (drawable, nullptr) << name;
        EXPECT_FALSE (drawable->getDrawableBounds().isEmpty()) << name;
        // The code recolours black; a drawing in any other colour would stay black on screen.
        EXPECT_TRUE (drawable->replaceColour (juce::Colours::black, juce::Colours::red)) << name;
        // A second replace must find no black left, so the first call reached every black part of
        // the drawing.
        EXPECT_FALSE (drawable->replaceColour (juce::Colours::black, juce::Colours::red)) << name;
    }
}

TEST (SkinAssets, EmbeddedFontsAreOpenSans)
{
    const auto regular = vellum::VellumLookAndFeel::regularFace();
    const auto bold = vellum::VellumLookAndFeel::boldFace();
    ASSERT_NE (regular, nullptr);
    ASSERT_NE (bold, nullptr);
    EXPECT_EQ (regular->getName(), "Open Sans");
    EXPECT_EQ (bold->getName(), "Open Sans");
    EXPECT_EQ (regular->getStyle(), "Regular");
    EXPECT_EQ (bold->getStyle(), "Bold");
    // Equal raw pointers show repeated calls return the same typeface object.
    EXPECT_EQ (regular.get(), vellum::VellumLookAndFeel::regularFace().get()) << "one face for the process";
}
