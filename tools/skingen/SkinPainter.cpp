/*
 * Builds the skin's PNG images by drawing vector shapes with JUCE Graphics into software images at
 * twice the layout scale. allAssets pairs each file name with a lambda that calls one of the draw
 * functions (background, module panels, knob strips, switches, lock or top-bar icons) only when
 * invoked. The shared geometry constants keep the wells drawn into panels and the background lined
 * up with the 150-pixel knob frames. The knob strip's angle mapping spans the same 270-degree
 * sweep as the well ticks. Texture comes from fixed-seed Random, so repeated runs give identical
 * pixels.
 */
#include "SkinPainter.h"

#include <cmath>

namespace skingen
{
namespace
{
using juce::Colour;
using juce::Graphics;
using juce::Image;
using juce::Path;
using juce::Point;
using juce::Rectangle;

// The palette of the hardware face. The plug-in draws its printed texts (0xff252527 and
// 0xff2b2d30) over these, so every surface a label sits on stays light.
namespace palette
{
// Each base and Low pair gives the top and bottom stops of a vertical gradient: topBar for the
// header band, face for the area below it.
const Colour topBar { 0xffe6e7ea }, topBarLow { 0xffdcdee2 };
const Colour face { 0xffb8bbc1 }, faceLow { 0xffaeb2b8 };
// panelHigh and panelLow shade a panel face from top to bottom. panelHigh is also the lower stop
// of the well gradient.
const Colour panel { 0xffcbced4 }, panelHigh { 0xffd6d9de }, panelLow { 0xffc2c5cb };
const Colour titleStrip { 0xffbfc2c8 };
const Colour edgeDark { 0xff8d9299 }, edgeLight { 0xffeef0f3 };
const Colour well { 0xffb4b8bf }, tick { 0xff51555c };
const Colour ink { 0xff2a2c30 };
} // namespace palette

constexpr int scale = 2;               // the skin is drawn at twice the layout size
constexpr int frameSize = 150;         // one knob frame
// Frame i sits at startAngle + angleRange * i / 128. Frame 0 is at -135 degrees, frame 64 is at 0
// (pointer straight up) and frame 128 is at +135 degrees.
constexpr int numFrames = 129;
// In a 150-pixel frame the centre is at 75, which leaves 20 pixels around the skirt for its drop
// shadow.
constexpr float knobRadius = 55.0f;    // outer edge of the knob skirt
constexpr float capRadius = 41.0f;
constexpr float startAngle = -0.75f * juce::MathConstants<float>::pi; // frame 0: -135 degrees
constexpr float angleRange = 1.5f * juce::MathConstants<float>::pi;   // 270 degrees over the strip

// Module panel geometry (at 2x): knob wells, switch and title strip.
constexpr int panelHeight = 794;
// Top-left x of the well frames in a panel, indexed by column, so a panel can have at most two
// columns.
constexpr int wellColumns[] = { 26, 238 };
// Top-left y of the wells, indexed by row and spaced 210 apart, so a panel can have at most three
// rows.
constexpr int wellRows[] = { 42, 252, 466 };
constexpr int switchY = 680, switchW = 64, switchH = 32;
// y of the engraved line in a panel. With a 794-pixel panel this leaves a title band of about 70
// pixels.
constexpr int titleStripY = 724;

Image newImage (int w, int h, bool opaque = false)
{
    // The image is cleared on creation. ARGB starts fully transparent, for pieces laid over the
    // face, while RGB suits the opaque background.
    return Image (opaque ? Image::RGB : Image::ARGB, w, h, true, juce::SoftwareImageType());
}

Point<float> onCircle (Point<float> centre, float radius, float angle)
{
    // Uses JUCE's convention, where angle 0 points straight up and angles grow clockwise, so -135
    // degrees is lower left.
    return centre.getPointOnCircumference (radius, angle);
}

/** Fine horizontal grain, the same on every run. */
void brush (Graphics& g, Rectangle<int> area, juce::int64 seed, float strength)
{
    // A fixed seed gives the same row sequence on every run.
    juce::Random random (seed);
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        // v is drawn once per row in [0, 1). Values below 0.5 darken and values above lighten,
        // with alpha strength * |v - 0.5|. With strength 0.05 and v = 0.1, the row gets black at
        // alpha 0.02.
        const auto v = random.nextFloat();
        g.setColour ((v < 0.5f ? juce::Colours::black : juce::Colours::white).withAlpha (strength * std::abs (v - 0.5f)));
        g.fillRect (area.getX(), y, area.getWidth(), 1);
    }
}

void drawScrew (Graphics& g, Point<float> centre, float slotAngle)
{
    const float r = 8.0f;
    g.setColour (juce::Colours::black.withAlpha (0.18f));
    // The shadow is shifted left and down and is slightly wider and taller than the head.
    g.fillEllipse (centre.x - r - 1.0f, centre.y - r, 2 * r + 2.0f, 2 * r + 2.5f);
    g.setGradientFill (juce::ColourGradient (Colour (0xffeceef1), centre.x - r, centre.y - r,
                                             Colour (0xff9ca1a8), centre.x + r, centre.y + r, false));
    g.fillEllipse (centre.x - r, centre.y - r, 2 * r, 2 * r);
    g.setColour (Colour (0xff80858c));
    g.drawEllipse (centre.x - r, centre.y - r, 2 * r, 2 * r, 1.0f);

    // A cross-head: two slots at right angles.
    g.setColour (Colour (0xff5b6067));
    // Two slots at slotAngle and 90 degrees past it. Each is one line through the centre, reaching
    // radius 5.5 on both sides.
    for (const auto a : { slotAngle, slotAngle + juce::MathConstants<float>::halfPi })
    {
        Path slot;
        slot.startNewSubPath (onCircle (centre, r - 2.5f, a));
        slot.lineTo (onCircle (centre, r - 2.5f, a + juce::MathConstants<float>::pi));
        g.strokePath (slot, juce::PathStrokeType (2.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }
}

/** The recessed seat of a knob, with eleven scale ticks along its 270-degree travel. */
void drawWell (Graphics& g, Rectangle<float> frame)
{
    const auto c = frame.getCentre();
    // The well radius is 61, six pixels wider than the knob skirt, so a rim of the seat shows
    // around the knob.
    const float r = knobRadius + 6.0f;

    g.setGradientFill (juce::ColourGradient (palette::well.darker (0.12f), c.x, c.y - r,
                                             palette::panelHigh, c.x, c.y + r, false));
    g.fillEllipse (c.x - r, c.y - r, 2 * r, 2 * r);
    g.setColour (palette::edgeDark.withAlpha (0.55f));
    g.drawEllipse (c.x - r, c.y - r, 2 * r, 2 * r, 1.0f);

    for (int i = 0; i <= 10; ++i)
    {
        // Eleven ticks 27 degrees apart. The majors at i = 0, 5 and 10 fall at -135, 0 and +135
        // degrees, matching knob frames 0, 64 and 128.
        const auto a = startAngle + angleRange * (float) i / 10.0f;
        const bool major = (i == 0 || i == 5 || i == 10);
        Path tick;
        tick.startNewSubPath (onCircle (c, r + 3.0f, a));
        tick.lineTo (onCircle (c, r + (major ? 10.0f : 7.0f), a));
        g.setColour (palette::tick.withAlpha (major ? 0.9f : 0.6f));
        g.strokePath (tick, juce::PathStrokeType (major ? 2.5f : 1.8f, juce::PathStrokeType::mitered,
                                                  juce::PathStrokeType::rounded));
    }
}

/** A raised panel with bevelled edges, four screws and a title strip. */
void drawPanelFace (Graphics& g, Rectangle<float> r, float titleY, bool diagonalScrew)
{
    const float corner = 6.0f;
    g.setColour (juce::Colours::black.withAlpha (0.22f));
    // The shadow is the panel shape shifted 2 pixels down and drawn before the body.
    g.fillRoundedRectangle (r.translated (0.0f, 2.0f), corner);

    g.setGradientFill (juce::ColourGradient (palette::panelHigh, r.getX(), r.getY(),
                                             palette::panelLow, r.getX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);

    // Title strip: a slightly darker band, separated by an engraved line.
    {
        // The clip to the rounded panel keeps the square title fill inside the corners. The saved
        // state restores the full clip afterwards, so the bevel and screws are not cut.
        Graphics::ScopedSaveState s (g);
        Path clip;
        clip.addRoundedRectangle (r, corner);
        g.reduceClipRegion (clip);
        g.setColour (palette::titleStrip);
        // Fills from titleY to the panel bottom, then draws a dark line over a light line, inset
        // 10 pixels at each side, to engrave the divider.
        g.fillRect (r.withTop (titleY));
        g.setColour (palette::edgeDark.withAlpha (0.7f));
        g.fillRect (r.getX() + 10.0f, titleY, r.getWidth() - 20.0f, 1.5f);
        g.setColour (palette::edgeLight.withAlpha (0.8f));
        g.fillRect (r.getX() + 10.0f, titleY + 1.5f, r.getWidth() - 20.0f, 1.5f);
    }

    // Bevel: light top-left edge, dark bottom-right edge.
    g.setColour (palette::edgeLight);
    // The light stroke is inset 1.5 pixels and nudged down half a pixel, while the dark outline
    // sits 0.5 pixels in, giving a bevel lit from above.
    g.drawRoundedRectangle (r.reduced (1.5f).translated (0.0f, 0.5f), corner, 1.5f);
    g.setColour (palette::edgeDark);
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);

    const float inset = 16.0f;
    // Only the top-left screw changes with diagonalScrew, turning to pi/4 when it is set; the
    // other three keep fixed angles.
    drawScrew (g, { r.getX() + inset, r.getY() + inset }, diagonalScrew ? juce::MathConstants<float>::pi * 0.25f : 0.0f);
    drawScrew (g, { r.getRight() - inset, r.getY() + inset }, 0.35f);
    drawScrew (g, { r.getX() + inset, r.getBottom() - inset }, 1.1f);
    drawScrew (g, { r.getRight() - inset, r.getBottom() - inset }, 0.6f);
}

void drawSwitchSeat (Graphics& g, Rectangle<float> sw)
{
    // The seat reaches 4 pixels beyond the switch on every side.
    const auto seat = sw.expanded (4.0f);
    g.setColour (palette::edgeDark.withAlpha (0.35f));
    g.fillRoundedRectangle (seat, 8.0f);
    g.setColour (palette::edgeLight.withAlpha (0.9f));
    g.drawRoundedRectangle (seat.translated (0.0f, 1.0f), 8.0f, 1.0f);
}
} // namespace

Image drawBackground()
{
    // Output is 1800 x 890 pixels with a 92-pixel top bar.
    const int w = 900 * scale, h = 445 * scale, topBarH = 46 * scale;
    auto image = newImage (w, h, true);
    Graphics g (image);

    g.setGradientFill (juce::ColourGradient (palette::face, 0.0f, (float) topBarH, palette::faceLow, 0.0f, (float) h, false));
    g.fillRect (0, topBarH, w, h - topBarH);
    // The face and the top bar each get their own brush seed and strength; the two areas do not
    // overlap.
    brush (g, { 0, topBarH, w, h - topBarH }, 17, 0.05f);

    g.setGradientFill (juce::ColourGradient (palette::topBar, 0.0f, 0.0f, palette::topBarLow, 0.0f, (float) topBarH, false));
    g.fillRect (0, 0, w, topBarH);
    brush (g, { 0, 0, w, topBarH }, 5, 0.025f);
    g.setColour (palette::edgeDark);
    // A 2-pixel dark line ends the top bar and a 1-pixel light line sits just below it, forming an
    // engraved edge.
    g.fillRect (0, topBarH - 2, w, 2);
    g.setColour (palette::edgeLight.withAlpha (0.6f));
    g.fillRect (0, topBarH, w, 1);

    // The master section: a panel of its own, with the GAIN and MIX wells.
    const Rectangle<float> master (1514.0f, 90.0f, 230.0f, (float) panelHeight);
    // The title line lands at y 814, which is 90 + 724, the same offset a module panel uses.
    drawPanelFace (g, master, master.getY() + (float) titleStripY, false);
    // Both wells sit 40 pixels in from the master panel's left edge. Their rows are 210 apart, the
    // same spacing as wellRows.
    for (const auto y : { 134.0f, 344.0f })
        drawWell (g, { 1554.0f, y, (float) frameSize, (float) frameSize });
    return image;
}

Image drawModulePanel (int width, int numKnobRows, int numKnobColumns, bool diagonalScrew)
{
    auto image = newImage (width, panelHeight);
    Graphics g (image);
    // Insets 1 pixel at the sides and trims 2 pixels from the bottom, leaving room for the
    // 2-pixel-down shadow in drawPanelFace. A 208-wide image gives a face of 206 x 792.
    const auto r = image.getBounds().toFloat().reduced (1.0f, 0.0f).withTrimmedBottom (2.0f);
    drawPanelFace (g, r, (float) titleStripY, diagonalScrew);

    for (int row = 0; row < numKnobRows; ++row)
        for (int col = 0; col < numKnobColumns; ++col)
            drawWell (g, { (float) wellColumns[col], (float) wellRows[row], (float) frameSize, (float) frameSize });

    // Panels wider than 208 (the 420-pixel two-column panel) put the switch seat at x 174, and
    // narrower ones at x 70.
    const float switchX = width > 208 ? 174.0f : 70.0f;
    drawSwitchSeat (g, { switchX, (float) switchY, (float) switchW, (float) switchH });
    return image;
}

Image drawKnobStrip (Colour accent)
{
    // The frames are stacked vertically, so the strip is 150 x 19350 pixels.
    auto strip = newImage (frameSize, frameSize * numFrames);
    Graphics g (strip);
    const Point<float> c (frameSize * 0.5f, frameSize * 0.5f);

    for (int i = 0; i < numFrames; ++i)
    {
        Graphics::ScopedSaveState s (g);
        // Clipping to the frame's band keeps the drop shadow out of neighbouring frames. The
        // origin shift lets each frame be drawn in local coordinates around c.
        g.reduceClipRegion (0, i * frameSize, frameSize, frameSize);
        g.setOrigin (0, i * frameSize);
        const auto angle = startAngle + angleRange * (float) i / (float) (numFrames - 1);

        // Soft shadow under the skirt.
        Path body;
        body.addEllipse (c.x - knobRadius, c.y - knobRadius, 2 * knobRadius, 2 * knobRadius);
        // The shadow has a blur radius of 10 and is offset 4 pixels down, all inside the frame's
        // 20-pixel margin.
        juce::DropShadow (juce::Colours::black.withAlpha (0.45f), 10, { 0, 4 }).drawForPath (g, body);

        // Skirt: the coloured ring, lit from above.
        g.setGradientFill (juce::ColourGradient (accent.brighter (0.3f), c.x, c.y - knobRadius,
                                                 accent.darker (0.45f), c.x, c.y + knobRadius, false));
        g.fillPath (body);
        g.setColour (accent.darker (0.8f).withAlpha (0.8f));
        g.strokePath (body, juce::PathStrokeType (1.5f));

        // Fine knurling on the skirt, turning with the knob.
        for (int k = 0; k < 48; ++k)
        {
            // The 48 knurl lines are offset by the frame's angle, so the skirt texture turns with
            // the pointer from frame to frame.
            const auto a = angle + juce::MathConstants<float>::twoPi * (float) k / 48.0f;
            Path line;
            line.startNewSubPath (onCircle (c, capRadius + 3.0f, a));
            line.lineTo (onCircle (c, knobRadius - 2.0f, a));
            g.setColour (juce::Colours::black.withAlpha (0.10f));
            g.strokePath (line, juce::PathStrokeType (1.2f));
        }

        // Skirt marker: a light notch at the outer edge.
        Path notch;
        notch.startNewSubPath (onCircle (c, capRadius + 4.0f, angle));
        notch.lineTo (onCircle (c, knobRadius - 2.5f, angle));
        g.setColour (juce::Colours::white.withAlpha (0.95f));
        g.strokePath (notch, juce::PathStrokeType (4.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));

        // Cap: machined light metal with a pointer line.
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.fillEllipse (c.x - capRadius, c.y - capRadius + 2.0f, 2 * capRadius, 2 * capRadius);
        g.setGradientFill (juce::ColourGradient (Colour (0xfff7f8fa), c.x - capRadius * 0.5f, c.y - capRadius,
                                                 Colour (0xffc4c8ce), c.x + capRadius * 0.5f, c.y + capRadius, false));
        g.fillEllipse (c.x - capRadius, c.y - capRadius, 2 * capRadius, 2 * capRadius);
        // Faint concentric rings at radii 8, 13, 18, 23, 28, 33 and 38 give the cap its machined
        // look.
        for (float rr = 8.0f; rr < capRadius - 2.0f; rr += 5.0f)
        {
            g.setColour (juce::Colours::white.withAlpha (0.10f));
            g.drawEllipse (c.x - rr, c.y - rr, 2 * rr, 2 * rr, 1.0f);
        }
        g.setColour (Colour (0xff8a8f96));
        g.drawEllipse (c.x - capRadius, c.y - capRadius, 2 * capRadius, 2 * capRadius, 1.5f);

        Path pointer;
        // The pointer runs from radius 12 to 36 at the frame's angle, over the cap.
        pointer.startNewSubPath (onCircle (c, 12.0f, angle));
        pointer.lineTo (onCircle (c, capRadius - 5.0f, angle));
        g.setColour (palette::ink);
        g.strokePath (pointer, juce::PathStrokeType (6.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
    }
    return strip;
}

Image drawSwitch (bool on)
{
    auto image = newImage (65, 33);
    Graphics g (image);
    const auto track = image.getBounds().toFloat().reduced (1.0f);
    // The track is 63 x 31 after the 1-pixel inset, and a corner of half its height makes a pill
    // shape.
    const float corner = track.getHeight() * 0.5f;

    const Colour trackColour = on ? Colour (0xff4f7d69) : Colour (0xff3c3f44);
    g.setGradientFill (juce::ColourGradient (trackColour.darker (0.4f), 0.0f, track.getY(),
                                             trackColour.brighter (0.15f), 0.0f, track.getBottom(), false));
    g.fillRoundedRectangle (track, corner);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawRoundedRectangle (track, corner, 1.2f);

    const float thumbW = track.getWidth() * 0.52f;
    // The thumb takes 52% of the track width, on the right when on and on the left when off, then
    // shrinks by 2.5 pixels on each side.
    auto thumb = (on ? track.withTrimmedLeft (track.getWidth() - thumbW) : track.withWidth (thumbW)).reduced (2.5f);
    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (thumb.translated (0.0f, 1.5f), thumb.getHeight() * 0.5f);
    g.setGradientFill (juce::ColourGradient (Colour (0xfff5f6f8), 0.0f, thumb.getY(),
                                             Colour (0xffbfc3c9), 0.0f, thumb.getBottom(), false));
    g.fillRoundedRectangle (thumb, thumb.getHeight() * 0.5f);
    g.setColour (Colour (0xff80858c));
    g.drawRoundedRectangle (thumb, thumb.getHeight() * 0.5f, 1.0f);

    // Grip: three short grooves across the thumb.
    for (int k = -1; k <= 1; ++k)
    {
        // Three grooves 4 pixels apart around the thumb centre, inset 7 pixels at top and bottom.
        const float x = thumb.getCentreX() + (float) k * 4.0f;
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.fillRect (x - 0.5f, thumb.getY() + 7.0f, 1.2f, thumb.getHeight() - 14.0f);
    }
    return image;
}

Image drawLock()
{
    auto image = newImage (64, 64);
    Graphics g (image);

    Path shackle;
    shackle.startNewSubPath (19.0f, 30.0f);
    shackle.lineTo (19.0f, 20.0f);
    // With the current point at (19, 20), the arc starts at -90 degrees (x 19) and sweeps over the
    // top to +90 degrees (x 45). The last line then drops the right leg to y 30.
    shackle.addCentredArc (32.0f, 20.0f, 13.0f, 13.0f, 0.0f, -juce::MathConstants<float>::halfPi,
                           juce::MathConstants<float>::halfPi);
    shackle.lineTo (45.0f, 30.0f);

    const Rectangle<float> body (10.0f, 28.0f, 44.0f, 32.0f);
    // Light rim first, so the padlock reads on dark and light panels alike.
    g.setColour (Colour (0xffeef0f3));
    g.strokePath (shackle, juce::PathStrokeType (11.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // The wider light stroke and the body grown by 3 pixels form the rim, and the ink pass below
    // draws over its centre.
    g.fillRoundedRectangle (body.expanded (3.0f), 8.0f);

    g.setColour (palette::ink);
    g.strokePath (shackle, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.fillRoundedRectangle (body, 6.0f);

    // Keyhole.
    g.setColour (Colour (0xffd5d8dd));
    // A round hole with a slot below it, in a light grey over the ink body.
    g.fillEllipse (28.0f, 37.0f, 8.0f, 8.0f);
    g.fillRect (30.5f, 42.0f, 3.0f, 9.0f);
    return image;
}

std::vector<Asset> allAssets()
{
    // Every lambda here captures nothing, so each image is drawn only when the caller invokes
    // draw.
    std::vector<Asset> assets {
        { "background.png", [] { return drawBackground(); } },
        { "knob_grey.png", [] { return drawKnobStrip (Colour (0xff8f959d)); } },
        { "knob_green.png", [] { return drawKnobStrip (Colour (0xff5e9c72)); } },
        { "knob_orange.png", [] { return drawKnobStrip (Colour (0xffd9873e)); } },
        { "knob_blue.png", [] { return drawKnobStrip (Colour (0xff4d83c2)); } },
        { "knob_red.png", [] { return drawKnobStrip (Colour (0xffc8564e)); } },
        { "knob_yellow.png", [] { return drawKnobStrip (Colour (0xffd7b23c)); } },
        { "switch_on.png", [] { return drawSwitch (true); } },
        { "switch_off.png", [] { return drawSwitch (false); } },
        { "module2knobs.png", [] { return drawModulePanel (208, 2, 1, false); } },
        { "module2knobs2.png", [] { return drawModulePanel (208, 2, 1, true); } },
        { "module3knobs.png", [] { return drawModulePanel (208, 3, 1, false); } },
        { "module6knobs.png", [] { return drawModulePanel (420, 3, 2, false); } },
        { "lock.png", [] { return drawLock(); } },
    };

    // Eight glyphs, each with an on and an off entry, add 16 icons such as "prev_on_2x.png" after
    // the 14 fixed assets. glyph points to a string literal, so capturing the pointer stays valid.
    for (const auto* glyph : { "prev", "next", "save", "delete", "random", "bell", "more", "bypass" })
        for (const bool on : { true, false })
            assets.push_back ({ juce::String (glyph) + (on ? "_on_2x.png" : "_off_2x.png"),
                                [glyph, on] { return drawTopBarIcon (glyph, on); } });
    return assets;
}
} // namespace skingen
