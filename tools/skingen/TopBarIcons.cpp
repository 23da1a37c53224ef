// The top-bar button icons. Each pair shares one glyph: the off image (the button's normal look)
// in mid grey, the on image (pressed) in light grey; both sit on the dark top-bar boxes.
#include "SkinPainter.h"

namespace skingen
{
namespace
{
using juce::Path;
using juce::Rectangle;

// The two shades shared by every glyph; drawTopBarIcon picks offColour for the normal image and
// onColour for the pressed one, so each pair differs only in colour.
const juce::Colour offColour { 0xff8f949b }, onColour { 0xffe3e5e8 };

// Curved joins and rounded caps for stroked shapes; only power strokes, every other glyph is
// filled.
juce::PathStrokeType stroke (float w)
{
    return { w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// The triangle spans the middle 40% of the width and 50% of the height: on a 42x24 canvas reduced
// (12.6, 6) leaves a 16.8x12 box centred in it, with the apex on top when up is true and on the
// bottom otherwise.
void arrow (juce::Graphics& g, Rectangle<float> r, bool up)
{
    // A wide chevron-shaped triangle, rounded at its tips.
    const auto a = r.reduced (r.getWidth() * 0.3f, r.getHeight() * 0.25f);
    Path p;
    if (up)
        p.addTriangle (a.getX(), a.getBottom(), a.getCentreX(), a.getY(), a.getRight(), a.getBottom());
    else
        p.addTriangle (a.getX(), a.getY(), a.getCentreX(), a.getBottom(), a.getRight(), a.getY());
    g.fillPath (p.createPathWithRoundedCorners (2.0f));
}

void disk (juce::Graphics& g, Rectangle<float> r)
{
    // The glyph is a fixed 30x30 box centred in the canvas, so on the 62x50 save canvas it starts
    // at (16, 10) and does not scale with the image.
    const auto d = r.withSizeKeepingCentre (30.0f, 30.0f);
    Path body;
    // The outline clips the top-right corner with a 7-unit diagonal before the corners are
    // rounded.
    body.startNewSubPath (d.getX(), d.getY());
    body.lineTo (d.getRight() - 7.0f, d.getY());
    body.lineTo (d.getRight(), d.getY() + 7.0f);
    body.lineTo (d.getRight(), d.getBottom());
    body.lineTo (d.getX(), d.getBottom());
    body.closeSubPath();
    body = body.createPathWithRoundedCorners (3.0f);
    // Shutter and label cut out of the body.
    body.addRectangle (d.getX() + 7.0f, d.getY() + 3.0f, 13.0f, 8.0f);
    body.addRoundedRectangle (d.getX() + 5.0f, d.getY() + 17.0f, 20.0f, 10.0f, 1.5f);
    // Even-odd filling turns the shutter and label shapes, which lie inside the body, into holes
    // instead of filling over them.
    body.setUsingNonZeroWinding (false);
    g.fillPath (body);
}

void bin (juce::Graphics& g, Rectangle<float> r)
{
    const auto b = r.withSizeKeepingCentre (26.0f, 32.0f);
    // The lid is 4 units wider than the can, overhanging 2 on each side.
    g.fillRoundedRectangle (b.getX() - 2.0f, b.getY() + 3.0f, b.getWidth() + 4.0f, 3.5f, 1.5f); // lid
    g.fillRoundedRectangle (b.getCentreX() - 5.0f, b.getY(), 10.0f, 4.0f, 1.5f);              // handle
    Path can;
    can.startNewSubPath (b.getX() + 1.0f, b.getY() + 9.0f);
    can.lineTo (b.getRight() - 1.0f, b.getY() + 9.0f);
    can.lineTo (b.getRight() - 3.0f, b.getBottom());
    can.lineTo (b.getX() + 3.0f, b.getBottom());
    can.closeSubPath();
    can = can.createPathWithRoundedCorners (2.0f);
    // k = -1, 0, 1 puts three slots centred 6 units apart on the middle, cut out as holes by the
    // even-odd fill below.
    for (int k = -1; k <= 1; ++k)
        can.addRoundedRectangle (b.getCentreX() + (float) k * 6.0f - 1.2f, b.getY() + 13.0f, 2.4f, 15.0f, 1.2f);
    can.setUsingNonZeroWinding (false);
    g.fillPath (can);
}

void die (juce::Graphics& g, Rectangle<float> r)
{
    const auto d = r.withSizeKeepingCentre (30.0f, 30.0f);
    Path p;
    p.addRoundedRectangle (d, 6.0f);
    // Each pip is 6 units across, centred 8 units in from the nearest corners, giving the
    // five-spot face.
    const float s = 6.0f, q = 8.0f;
    for (const auto& pip : { juce::Point<float> (d.getX() + q, d.getY() + q), { d.getCentreX(), d.getCentreY() },
                             { d.getRight() - q, d.getBottom() - q }, { d.getRight() - q, d.getY() + q },
                             { d.getX() + q, d.getBottom() - q } })
        p.addEllipse (pip.x - s * 0.5f, pip.y - s * 0.5f, s, s);
    p.setUsingNonZeroWinding (false);
    g.fillPath (p);
}

void bell (juce::Graphics& g, Rectangle<float> r)
{
    const auto b = r.withSizeKeepingCentre (26.0f, 28.0f);
    Path p;
    // The outline starts at the lower-left flare, rises to a shoulder at y + 11, arches over the
    // dome with the cubic, and mirrors down to the right flare at the same height.
    p.startNewSubPath (b.getX(), b.getY() + 21.0f);
    p.quadraticTo (b.getX() + 4.0f, b.getY() + 17.0f, b.getX() + 4.0f, b.getY() + 11.0f);
    p.cubicTo (b.getX() + 4.0f, b.getY() + 1.0f, b.getRight() - 4.0f, b.getY() + 1.0f, b.getRight() - 4.0f, b.getY() + 11.0f);
    p.quadraticTo (b.getRight() - 4.0f, b.getY() + 17.0f, b.getRight(), b.getY() + 21.0f);
    p.closeSubPath();
    g.fillPath (p);
    g.fillEllipse (b.getCentreX() - 4.0f, b.getY() + 21.0f, 8.0f, 7.0f); // clapper
    g.fillEllipse (b.getCentreX() - 2.0f, b.getY() - 1.0f, 4.0f, 4.0f);  // hanger
}

void bars (juce::Graphics& g, Rectangle<float> r)
{
    // Three 4-unit bars at offsets 0, 8 and 16; the last ends at 20, exactly the box height.
    const auto b = r.withSizeKeepingCentre (24.0f, 20.0f);
    for (int k = 0; k < 3; ++k)
        g.fillRoundedRectangle (b.getX(), b.getY() + (float) k * 8.0f, b.getWidth(), 4.0f, 2.0f);
}

void power (juce::Graphics& g, Rectangle<float> r)
{
    // The centre sits 1 unit low so the ring and the bar above it look centred together.
    const auto c = r.getCentre().translated (0.0f, 1.0f);
    const float radius = 11.0f;
    Path ring;
    // The arc runs from 0.65 to 2π − 0.65 radians, leaving a 1.3-radian gap at the top where the
    // bar passes through.
    ring.addCentredArc (c.x, c.y, radius, radius, 0.0f, 0.65f, juce::MathConstants<float>::twoPi - 0.65f, true);
    g.strokePath (ring, stroke (3.5f));
    Path bar;
    // The bar starts 2 units above the ring's top (c.y − 13) and stops 2 units above the centre.
    bar.startNewSubPath (c.x, c.y - radius - 2.0f);
    bar.lineTo (c.x, c.y - 2.0f);
    g.strokePath (bar, stroke (3.5f));
}
} // namespace

juce::Image drawTopBarIcon (const juce::String& glyph, bool on)
{
    // Arrows get a short 42x24 canvas, save, delete and random a 62x50 one, and every other glyph
    // 40x40.
    const auto size = glyph == "prev" || glyph == "next"                            ? Rectangle<int> (42, 24)
                    : glyph == "save" || glyph == "delete" || glyph == "random" ? Rectangle<int> (62, 50)
                                                                                 : Rectangle<int> (40, 40);
    // The image starts cleared to transparent, so only the glyph's pixels are coloured.
    juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setColour (on ? onColour : offColour);
    const auto r = size.toFloat();

    // A glyph name with no match returns an empty Image rather than a blank canvas.
    if (glyph == "prev")        arrow (g, r, true);
    else if (glyph == "next")   arrow (g, r, false);
    else if (glyph == "save")   disk (g, r);
    else if (glyph == "delete") bin (g, r);
    else if (glyph == "random") die (g, r);
    else if (glyph == "bell")   bell (g, r);
    else if (glyph == "more")   bars (g, r);
    else if (glyph == "bypass") power (g, r);
    else                        return {};
    return image;
}
} // namespace skingen
