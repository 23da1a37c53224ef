/*
 * Paints a half-transparent grey veil over the whole component, a caption followed by a row of
 * dots, and a dashed frame; each timer tick adds a dot and repaints, and the overlay stays on top
 * of its siblings.
 */
#include "LoadingOverlay.h"

#include "VellumLookAndFeel.h"

namespace vellum
{
namespace
{
const juce::String caption { "Preparing the skin" };
const juce::Colour veil { 0xffc9c9c9 };
const juce::Colour ink { 0xff202020 };
constexpr float veilAlpha = 0.55f;
constexpr float captionHeight = 50.0f;
constexpr int frameInset = 7;
constexpr float dashLengths[] = { 12.0f, 12.0f };
constexpr float frameThickness = 5.0f;
} // namespace

LoadingOverlay::LoadingOverlay()
{
    setAlwaysOnTop (true);
}

void LoadingOverlay::timerCallback()
{
    // The row cycles through one, two and three dots and then none: the fourth append makes four,
    // which clears it.
    dots << ".";
    if (dots.length() > 3)
        dots.clear();
    repaint();
}

void LoadingOverlay::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (veil.withAlpha (veilAlpha));

    g.setFont (VellumLookAndFeel::regularFont (captionHeight));
    g.setColour (ink.brighter (0.15f));
    // Caption and dots meet at w / 2 + 50 in a 50-pixel band centred on h / 2; at w = 800 the
    // caption ends at 450 and the dots start there.
    g.drawText (caption, 0, h / 2 - 25, w / 2 + 50, 50, juce::Justification::right, true);
    g.drawText (dots, w / 2 + 50, h / 2 - 25, w / 2, 50, juce::Justification::left, true);

    const float l = (float) frameInset, t = (float) frameInset;
    const float r = (float) (w - frameInset), b = (float) (h - frameInset);
    for (const auto& line : { juce::Line<float> (l, t, r, t), juce::Line<float> (r, t, r, b),
                              juce::Line<float> (r, b, l, b), juce::Line<float> (l, b, l, t) })
        g.drawDashedLine (line, dashLengths, 2, frameThickness);
}
} // namespace vellum
