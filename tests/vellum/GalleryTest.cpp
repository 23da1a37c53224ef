// Writes a gallery of the artwork and the toolkit's drawings to the build folder, at 1x and 2x:
// a mock of the window with every panel, knob, switch and top-bar icon in place, and a sheet of
// knob frames, menus, tooltip, bubble, overlay and icons. Used to judge the look and for the README.
#include <gtest/gtest.h>

#include "common/SkinReady.h"
#include "vellum/LoadingOverlay.h"
#include "vellum/SharedData.h"
#include "vellum/VellumBubble.h"
#include "vellum/VellumLookAndFeel.h"
#include "vellum/VellumTopBox.h"

#include <BinaryData.h>

namespace
{
using vellum::VellumLookAndFeel;
using R = juce::Rectangle<float>;

// getNamedResource fills in the resource size, which ImageFileFormat needs to decode the bytes.
juce::Image png (const char* name)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

// The SVG's black is replaced with the given colour, the same way the icons are coloured for
// display.
std::unique_ptr<juce::Drawable> svg (const char* name, juce::Colour colour)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (name, size);
    auto d = juce::Drawable::createFromImageData (data, (size_t) size);
    d->replaceColour (juce::Colours::black, colour);
    return d;
}

// The filmstrip stacks square frames of filmstripFrameSize vertically, so frame index starts at
// row index × s.
void frame (juce::Graphics& g, const juce::Image& strip, int index, R where)
{
    const int s = SharedData::filmstripFrameSize;
    g.drawImage (strip, (int) where.getX(), (int) where.getY(), (int) where.getWidth(), (int) where.getHeight(),
                 0, index * s, s, s);
}

void text (juce::Graphics& g, const juce::String& t, R where, juce::Font font, juce::uint32 colour,
           juce::Justification j = juce::Justification::centred)
{
    g.setFont (font);
    g.setColour (juce::Colour (colour));
    g.drawText (t, where, j, true);
}

// The origin is moved to where the child would sit and the clip is cut to its bounds, so it paints
// in place without spilling into its neighbours.
void paintChild (juce::Graphics& g, juce::Component& c, juce::Point<int> at)
{
    juce::Graphics::ScopedSaveState s (g);
    g.setOrigin (at);
    g.reduceClipRegion (c.getLocalBounds());
    c.paintEntireComponent (g, true);
}

// A module column drawn at y 45 with height 397. Each knob position is an offset inside the panel,
// and on selects the switch image and whether the panel is greyed.
struct Panel
{
    const char* title;
    SharedData::Role image, knob;
    int x, width;
    std::vector<std::pair<const char*, juce::Point<int>>> knobs;
    bool on;
};

// Mock of the 900×445 window in 1x units, with every panel, knob, the master section and the top
// bar laid out as fixed rectangles.
void drawWindow (juce::Graphics& g, SharedData& skin, VellumLookAndFeel& lf)
{
    g.drawImage (skin.getImage (SharedData::background), R (0, 0, 900, 445));

    const std::vector<Panel> panels {
        { "COMP", SharedData::compressorPanel, SharedData::compressorKnob, 25, 104, { { "AMOUNT", { 13, 21 } }, { "ENVELOPE", { 13, 126 } } }, true },
        { "DIST", SharedData::distortionPanel, SharedData::distortionKnob, 129, 104, { { "DRIVE", { 13, 21 } }, { "HARMONICS", { 13, 126 } } }, true },
        { "REVERB", SharedData::reverbPanel, SharedData::reverbKnob, 233, 104, { { "AMOUNT", { 13, 21 } }, { "SIZE", { 13, 126 } }, { "COLOR", { 13, 233 } } }, true },
        { "EQ", SharedData::tiltPanel, SharedData::knobGrey, 337, 104, { { "TILT", { 13, 21 } }, { "CUTOFF", { 13, 126 } } }, false },
        { "VINYL", SharedData::vinylPanel, SharedData::vinylKnob, 441, 210,
          { { "AMOUNT", { 13, 21 } }, { "RATE", { 119, 21 } }, { "NOISE", { 13, 126 } }, { "WOW", { 119, 126 } },
            { "RECORD AGE", { 13, 233 } }, { "STEREO", { 119, 233 } } }, true },
        { "SAMPLER", SharedData::samplerPanel, SharedData::samplerKnob, 651, 104, { { "BITS", { 13, 21 } }, { "RATE", { 13, 126 } } }, true },
    };

    const auto lock = png ("lock_png");
    // knobIndex counts across all panels, so frames vary from knob to knob. (i × 37 + 20) mod 129
    // gives 20, 57, 94 and then 131 mod 129 = 2.
    int knobIndex = 0;
    for (const auto& p : panels)
    {
        const R bounds ((float) p.x, 45, (float) p.width, 397);
        g.drawImage (skin.getImage (p.image), bounds);
        text (g, p.title, R (bounds.getX(), bounds.getBottom() - 35, bounds.getWidth(), 22), VellumLookAndFeel::boldFont (18), 0xff2b2d30);

        for (const auto& [name, at] : p.knobs)
        {
            const R k (bounds.getX() + (float) at.x, bounds.getY() + (float) at.y, 75, 75);
            frame (g, skin.getImage (p.knob), (knobIndex * 37 + 20) % 129, k);
            text (g, name, R (k.getX() - 10, k.getY() - 14, 95, 22), VellumLookAndFeel::regularFont (14), 0xff252629);
            text (g, "0%", R (k.getX() - 12, k.getY() + 65, 40, 20), VellumLookAndFeel::regularFont (10), 0xff2b2d30);
            text (g, "100%", R (k.getRight() - 25, k.getY() + 65, 40, 20), VellumLookAndFeel::regularFont (10), 0xff2b2d30);
            // The fourth knob, DIST HARMONICS, gets the 13×13 padlock 2 pixels in from its corner,
            // where the button tests put the lock icon.
            if (knobIndex == 3)
                g.drawImage (lock, R (k.getX() + 2, k.getY() + 2, 13, 13));
            ++knobIndex;
        }

        // Only the 210-wide VINYL panel puts its switch at 87. The 104-wide panels use 35.
        const R sw (bounds.getX() + (p.width > 104 ? 87.0f : 35.0f), bounds.getY() + 340, 32, 16);
        g.drawImage (skin.getImage (p.on ? SharedData::switchOn : SharedData::switchOff), sw);
        text (g, "OFF", R (sw.getX() - 30, sw.getY() - 3, 32, 20), VellumLookAndFeel::regularFont (11), 0xff28292c);
        text (g, "ON", R (sw.getX() + 28, sw.getY() - 3, 32, 20), VellumLookAndFeel::regularFont (11), 0xff28292c);
        // A panel that is off is washed over with translucent grey.
        if (! p.on)
        {
            g.setColour (juce::Colour (0xff66686b).withAlpha (0.22f));
            g.fillRect (bounds);
        }
    }

    // Master section.
    for (const auto& [name, y, index] : { std::tuple<const char*, float, int> { "GAIN", 67.0f, 96 }, { "MIX", 172.0f, 128 } })
    {
        const R k (777, y, 75, 75);
        frame (g, skin.getImage (SharedData::knobGrey), index, k);
        text (g, name, R (767, y - 14, 95, 22), VellumLookAndFeel::regularFont (14), 0xff252629);
    }
    text (g, "MASTER", R (753, 408, 122, 22), VellumLookAndFeel::boldFont (18), 0xff2b2d30);

    // Top bar.
    svg ("morrowtonelogo_svg", juce::Colour (0xff252527))->drawWithin (g, R (27, 5, 35, 35), juce::RectanglePlacement::centred, 1.0f);
    // The label is created only to ask the look and feel which font it gives a label.
    juce::Label name ("pluginName", "GRAINFOLD");
    text (g, "GRAINFOLD", R (69, 0, 150, 46), lf.getLabelFont (name), 0xff252527, juce::Justification::centredLeft);

    // The preset box and the global box, painted as real VellumTopBox components with set colours.
    for (const auto& box : { juce::Rectangle<int> (299, 9, 322, 29), juce::Rectangle<int> (769, 9, 92, 29) })
    {
        vellum::VellumTopBox topBox;
        topBox.setBounds (box);
        topBox.fillColour = juce::Colour (0xff232323);
        topBox.lineColour = juce::Colour (0xff0a0a0b);
        topBox.outlineColour = juce::Colour (0xb2333535);
        paintChild (g, topBox, box.getPosition());
    }
    text (g, "Init", R (330, 10, 194, 25), VellumLookAndFeel::regularFont (14), 0xffd2d2d2, juce::Justification::centredLeft);

    const std::tuple<const char*, R, bool> icons[] = {
        { "prev", R (301, 10, 21, 12), false }, { "next", R (301, 24, 21, 12), true },
        { "save", R (525, 10, 31, 25), false }, { "delete", R (557, 10, 31, 25), false },
        { "random", R (589, 10, 31, 25), true }, { "bell", R (774, 13, 20, 20), false },
        { "more", R (804, 13, 20, 20), false }, { "bypass", R (834, 13, 20, 20), true },
    };
    for (const auto& [glyph, where, on] : icons)
        g.drawImage (png ((juce::String (glyph) + (on ? "_on_2x_png" : "_off_2x_png")).toRawUTF8()), where);
}

// Drawn 445 below the window, after gallery moves the origin. Every position here is in sheet
// coordinates.
void drawSheet (juce::Graphics& g, SharedData& skin, VellumLookAndFeel& lf)
{
    g.setColour (juce::Colour (0xffc4c7cc));
    g.fillRect (0, 0, 900, 270);

    // Every knob colour at its first, middle and last frame.
    const SharedData::Role strips[] = { SharedData::knobGrey, SharedData::compressorKnob, SharedData::distortionKnob,
                                        SharedData::reverbKnob, SharedData::samplerKnob, SharedData::vinylKnob };
    // Six strips at frames 0, 64 and 128, 45 wide and stepping by 49.5, so each role takes 148.5
    // across.
    float x = 5;
    for (const auto role : strips)
        for (const int index : { 0, 64, 128 })
        {
            frame (g, skin.getImage (role), index, R (x, 5, 45, 45));
            x += 49.5f;
        }

    // A popup menu: background and items as the menus draw them.
    {
        juce::Graphics::ScopedSaveState s (g);
        g.setOrigin (10, 60);
        lf.drawPopupMenuBackground (g, 180, 150);
        auto lockIcon = svg ("locksolid_svg", juce::Colour (0xff202020));
        auto unlockIcon = svg ("unlocksolid_svg", juce::Colour (0xff202020));
        struct Item { const char* t; bool sep, active, hi, tick, sub; juce::Drawable* icon; };
        const Item items[] = { { "Edit Value", false, true, false, false, false, nullptr },
                               { "Parameter Lock", false, true, true, false, true, nullptr },
                               { "", true, true, false, false, false, nullptr },
                               { "Lock", false, true, false, false, false, lockIcon.get() },
                               { "Unlock", false, false, false, false, false, unlockIcon.get() },
                               { "Ticked", false, true, false, true, false, nullptr } };
        int y = 2;
        for (const auto& it : items)
        {
            // Separators are 9 tall and items 24, stacked from y 2 inside the 180×150 menu
            // background.
            const int h = it.sep ? 9 : 24;
            juce::Graphics::ScopedSaveState row (g);
            g.setOrigin (2, y);
            lf.drawPopupMenuItem (g, { 0, 0, 176, h }, it.sep, it.active, it.hi, it.tick, it.sub, it.t, {}, it.icon, nullptr);
            y += h;
        }
    }

    // Tooltip, bubble and text/toggle buttons.
    {
        juce::Graphics::ScopedSaveState s (g);
        g.setOrigin (200, 60);
        // The tooltip bounds are asked for first, so drawTooltip gets the size the look and feel
        // would give that text.
        const auto tip = lf.getTooltipBounds ("Drag to move this module", { 0, 0 }, { 0, 0, 900, 445 });
        lf.drawTooltip (g, "Drag to move this module", tip.getWidth(), tip.getHeight());
    }
    {
        vellum::VellumBubble bubble;
        bubble.setLookAndFeel (&lf);
        bubble.setBounds (0, 0, 190, 26);
        bubble.setFont (VellumLookAndFeel::regularFont (15));
        bubble.setText ("You are uncommonly curious!");
        bubble.setAlpha (1.0f);
        bubble.setVisible (true);
        paintChild (g, bubble, { 200, 100 });
        // The look and feel is cleared from each component before the block ends, so none keeps a
        // pointer to lf.
        bubble.setLookAndFeel (nullptr);
    }
    {
        juce::TextButton button ("OK");
        button.setLookAndFeel (&lf);
        button.setBounds (0, 0, 80, 26);
        paintChild (g, button, { 200, 140 });
        juce::ToggleButton toggle ("Left-handed");
        toggle.setLookAndFeel (&lf);
        toggle.setToggleState (true, juce::dontSendNotification);
        toggle.setBounds (0, 0, 140, 24);
        paintChild (g, toggle, { 290, 141 });
        button.setLookAndFeel (nullptr);
        toggle.setLookAndFeel (nullptr);
    }
    {
        juce::Graphics::ScopedSaveState s (g);
        g.setOrigin (200, 180);
        // Two resizers side by side, the first with the mouse over it and the second without.
        lf.drawCornerResizer (g, 24, 24, true, false);
        g.setOrigin (30, 0);
        lf.drawCornerResizer (g, 24, 24, false, false);
    }

    // The loading overlay, shrunk.
    {
        vellum::LoadingOverlay overlay;
        overlay.setBounds (0, 0, 900, 445);
        overlay.dots = "..";
        juce::Graphics::ScopedSaveState s (g);
        // Scaled by 0.3, the 900×445 overlay becomes 270×133.5 placed at (440, 60), which is (440,
        // 505) in the whole gallery.
        g.addTransform (juce::AffineTransform::scale (0.3f).translated (440, 60));
        g.reduceClipRegion (0, 0, 900, 445); // a window clips its children; here nothing else would
        g.drawImage (skin.getImage (SharedData::background), R (0, 0, 900, 445));
        overlay.paintEntireComponent (g, true);
    }

    // Icons: the SVGs as the code colours them, the top-bar pairs on a dark box, padlock, switches.
    x = 10;
    for (const auto* name : { "morrowtonelogo_svg", "discord_svg", "instagram_svg", "twitter_svg", "facebook_svg",
                              "youtube_svg", "download_svg", "mehblank_svg", "newspaper_svg", "locksolid_svg",
                              "unlocksolid_svg", "corner_svg" })
    {
        svg (name, juce::Colour (0xff202020))->drawWithin (g, R (x, 225, 24, 24), juce::RectanglePlacement::centred, 1.0f);
        x += 34;
    }
    g.setColour (juce::Colour (0xff232323));
    g.fillRoundedRectangle (430, 205, 460, 56, 3.0f);
    x = 436;
    // The 2x images are drawn at half size, centred vertically on y 233, with 2 pixels between
    // them.
    for (const auto* glyph : { "prev", "next", "save", "delete", "random", "bell", "more", "bypass" })
        for (const bool on : { false, true })
        {
            const auto image = png ((juce::String (glyph) + (on ? "_on_2x_png" : "_off_2x_png")).toRawUTF8());
            g.drawImage (image, R (x, 233 - image.getHeight() / 4.0f, image.getWidth() / 2.0f, image.getHeight() / 2.0f));
            x += image.getWidth() / 2.0f + 2;
        }
    g.drawImage (png ("lock_png"), R (270, 182, 13, 13));
    g.drawImage (png ("lock_png"), R (290, 174, 32, 32));
    g.drawImage (skin.getImage (SharedData::switchOff), R (335, 182, 32, 16));
    g.drawImage (skin.getImage (SharedData::switchOn), R (375, 182, 32, 16));
}

// 715 tall is the 445 window plus the 270 sheet. The scale transform lets all drawing stay in 1x
// units. waitForSkin makes the images ready before use.
juce::Image gallery (float scale)
{
    auto skin = SharedData::acquire();
    testenv::waitForSkin (*skin);
    VellumLookAndFeel lf;
    juce::Image image (juce::Image::RGB, juce::roundToInt (900 * scale), juce::roundToInt (715 * scale), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    drawWindow (g, *skin, lf);
    g.setOrigin (0, 445);
    drawSheet (g, *skin, lf);
    return image;
}

/** The share of pixels in an area (given at 1x) that differ clearly from the reference. */
double changedShare (const juce::Image& image, const juce::Image& reference, R area, float scale)
{
    // The area is scaled, rounded outward to whole pixels, and clipped to the image.
    const auto pixels = (area * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    if (pixels.isEmpty())
        return 0.0;

    int changed = 0;
    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
        {
            const auto a = image.getPixelAt (x, y), b = reference.getPixelAt (x, y);
            // The red, green and blue differences are summed. A sum above 24 counts as changed, so
            // 10 per channel gives 30 and counts.
            const int d = std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen())
                          + std::abs (a.getBlue() - b.getBlue());
            changed += d > 24 ? 1 : 0;
        }
    return (double) changed / (double) (pixels.getWidth() * pixels.getHeight());
}

/** What the gallery shows where nothing was drawn: the skin's background above, the sheet's grey
    below, and the small window behind the loading overlay. */
juce::Image emptyGallery (float scale)
{
    // Draws only the backgrounds that gallery draws, so the painted areas can be compared against
    // them.
    auto skin = SharedData::acquire();
    juce::Image image (juce::Image::RGB, juce::roundToInt (900 * scale), juce::roundToInt (715 * scale), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    g.drawImage (skin->getImage (SharedData::background), R (0, 0, 900, 445));
    g.setColour (juce::Colour (0xffc4c7cc));
    g.fillRect (0, 445, 900, 270);

    // The shrunk window that the loading overlay is shown over.
    g.addTransform (juce::AffineTransform::scale (0.3f).translated (440, 505));
    g.drawImage (skin->getImage (SharedData::background), R (0, 0, 900, 445));
    return image;
}
} // namespace

TEST (Gallery, WritesEveryAssetAndWidgetStateAt1xAnd2x)
{
    // Each asset and widget must show where the gallery puts it: a missing image, an SVG that
    // fails to load or a paint that draws nothing leaves the area as it was.
    struct Area { const char* name; R where; };
    // Areas in gallery coordinates. Sheet positions are shifted down by 445, so the menu at y 60
    // becomes 505.
    std::vector<Area> areas {
        { "logo", R (27, 5, 35, 35) }, { "plug-in name", R (69, 10, 150, 26) },
        { "preset box", R (299, 9, 322, 29) }, { "global box", R (769, 9, 92, 29) },
        { "prev icon", R (301, 10, 21, 12) }, { "save icon", R (525, 10, 31, 25) }, { "bell icon", R (774, 13, 20, 20) },
        { "bypass icon", R (834, 13, 20, 20) }, { "master knobs", R (777, 67, 75, 180) },
        { "menu", R (10, 505, 180, 150) }, { "tooltip", R (200, 505, 150, 22) }, { "bubble", R (200, 545, 190, 26) },
        { "text button", R (200, 585, 80, 26) }, { "toggle", R (290, 586, 140, 24) },
        { "corner resizers", R (200, 625, 54, 24) }, { "loading overlay", R (440, 505, 270, 133) },
        { "padlocks", R (270, 619, 52, 32) }, { "switches", R (335, 627, 72, 16) },
    };
    const char* strips[] = { "grey knob", "compressor knob", "distortion knob", "reverb knob", "sampler knob", "vinyl knob" };
    // One 145-wide area per knob strip, each covering its three frames.
    for (int i = 0; i < 6; ++i)
        areas.push_back ({ strips[i], R (5.0f + 148.5f * (float) i, 450, 145, 45) });
    for (int i = 0; i < 12; ++i)
        areas.push_back ({ "icon", R (10.0f + 34.0f * (float) i, 670, 24, 24) });

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = gallery (scale);
        const auto file = juce::File (GRAINFOLD_BUILD_DIR).getChildFile (scale == 1.0f ? "gallery-1x.png" : "gallery-2x.png");
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            // Rewinding and truncating stops an older, longer file from leaving trailing bytes
            // after the new PNG.
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat format;
            ASSERT_TRUE (format.writeImageToStream (image, out));
        }
        // The image is read back from disk, so the checks cover the file actually written.
        const auto written = juce::ImageFileFormat::loadFrom (file);
        EXPECT_EQ (written.getWidth(), juce::roundToInt (900 * scale));
        EXPECT_EQ (written.getHeight(), juce::roundToInt (715 * scale));

        const auto empty = emptyGallery (scale);
        for (const auto& area : areas)
            EXPECT_GT (changedShare (written, empty, area.where, scale), 0.05) << area.name << " at " << scale << "x";
    }
}
