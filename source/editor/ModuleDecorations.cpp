/*
 * Draws the row's small decorations with thin mitered, butt-capped strokes in two fixed inks. Only
 * the tilt icon stores points: setTilt samples its curve for the current width and height, and
 * paint only traces what was stored. The icon must therefore be sized before setTilt, and given
 * setTilt again after a resize.
 */
#include "ModuleDecorations.h"

#include <cmath>

namespace
{
const juce::Colour labelInk { 0xff2b2d30 };
const juce::Colour iconInk { 0xff34363a };
const juce::Colour indicatorColour = juce::Colour (0xffcbced4).withAlpha (0.85f);

void strokeThin (juce::Graphics& g, const juce::Path& path, float width)
{
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace

void DustBrackets::paint (juce::Graphics& g)
{
    const int w = getWidth();
    // Integer division for the outer ends. At width 200 the left hook drops from y 5 to y 9 at x
    // 50 and runs right to x 80; the right hook mirrors it, from 150 to 120.
    const float quarter = (float) (w / 4);
    const float inner = (float) (w / 2.5);

    juce::Path path;
    path.startNewSubPath (quarter, 9.0f);
    path.lineTo (quarter, 5.0f);
    path.lineTo (inner, 5.0f);
    path.startNewSubPath ((float) (w - w / 4), 9.0f);
    path.lineTo ((float) (w - w / 4), 5.0f);
    path.lineTo ((float) (w - w / 2.5), 5.0f);

    g.setColour (labelInk);
    strokeThin (g, path, 1.25f);
}

void TiltIcon::setTilt (int direction)
{
    tilt = direction;

    // Clamping to maxWidth keeps the 2 * w samples inside the 60-entry curve array.
    const int w = juce::jmin (getWidth(), maxWidth);
    const float h = (float) getHeight();
    jassert (getWidth() <= maxWidth);

    curve.fill (0.0f);
    for (int i = 0; i < 2 * w; ++i)
    {
        const float t = std::erf ((float) i / (float) (2 * w) * 2.0f - 1.0f);
        const float v = t * (float) direction * 0.808f;
        const float c = juce::jlimit (-0.55f, 0.55f, v);
        // Samples x from -1 towards 1 through erf and maps the clamped value c to y = h - h(c + 1)
        // / 2. So c = 0 sits at mid height, and at h = 20, c = 0.55 gives y 4.5, near the top.
        curve[(std::size_t) i] = h - 0.5f * h * (c + 1.0f);
    }

    repaint();
}

void TiltIcon::paint (juce::Graphics& g)
{
    const int w = juce::jmin (getWidth(), maxWidth);
    const float mid = (float) (getHeight() / 2);

    juce::Path path;
    path.startNewSubPath (0.0f, mid);
    path.lineTo ((float) getWidth(), mid);
    path.startNewSubPath (0.0f, curve[0]);
    for (int i = 1; i < 2 * w; ++i)
        path.lineTo ((float) i * 0.5f, curve[(std::size_t) i]);

    g.setColour (iconInk.brighter (0.1f));
    strokeThin (g, path, 1.0f);
}

void Stereo::paint (juce::Graphics& g)
{
    g.setColour (iconInk);
    if (stereo != 0)
    {
        // The circles' left edges are 3.5 px apart and each is 6 px wide, so they overlap.
        g.drawEllipse (4.0f, 1.0f, 6.0f, 6.0f, 1.0f);
        g.drawEllipse (7.5f, 1.0f, 6.0f, 6.0f, 1.0f);
    }
    else
    {
        // Mono draws one circle whose left edge is at the middle of the width.
        g.drawEllipse ((float) (getWidth() / 2), 1.0f, 6.0f, 6.0f, 1.0f);
    }
}

void Indicator::paint (juce::Graphics& g)
{
    g.setColour (indicatorColour);
    g.drawRect (getLocalBounds(), 2);
}
