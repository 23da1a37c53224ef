/*
 * Paints a rounded box of three layers: a fill, an outer outline one pixel taller that shows as an
 * edge under the box, and an inner line over the fill. Its corner size and colours come from
 * public fields, and its constructor lets every mouse click pass through to what lies beneath.
 */
#include "VellumTopBox.h"

namespace vellum
{
VellumTopBox::VellumTopBox()
{
    setInterceptsMouseClicks (false, false);
}

void VellumTopBox::paint (juce::Graphics& g)
{
    const float w = (float) getWidth() - 2.0f, h = (float) getHeight(), corner = (float) cornerSize;

    g.setColour (fillColour);
    g.fillRoundedRectangle (1.0f, 1.0f, w, h - 3.0f, corner);
    g.setColour (outlineColour);
    g.drawRoundedRectangle (1.0f, 1.0f, w, h - 2.0f, corner, 1.0f);
    g.setColour (lineColour);
    g.drawRoundedRectangle (1.0f, 1.0f, w, h - 3.0f, corner, 1.0f);
}
} // namespace vellum
