/*
 * Draws a rounded bubble holding one centred line of text, and fades it out when hide is called or
 * the bubble is clicked. Fading in is left to the owner, through the public animator. The
 * constructor leaves the bubble invisible and fully transparent. hide sends a change message only
 * when there was something to hide.
 */
#include "VellumBubble.h"

namespace vellum
{
namespace
{
constexpr int fadeOutMs = 300;
constexpr float cornerSize = 4.0f;
} // namespace

VellumBubble::VellumBubble()
{
    setAlwaysOnTop (true);
    setAlpha (0.0f);
    setVisible (false);
}

void VellumBubble::setText (const juce::String& newText)
{
    text = newText;
    repaint();
}

void VellumBubble::setFont (const juce::Font& newFont)
{
    if (newFont == font)
        return;
    font = newFont;
    repaint();
}

void VellumBubble::hide()
{
    if (getAlpha() == 0.0f && ! isVisible())
        return;

    // A fade-in that has just begun is still transparent; left running it would show the bubble again.
    if (isVisible())
        animator.cancelAnimation (this, false);

    // The fade runs on a proxy image of the bubble, so the bubble itself can be hidden at once on
    // the next line while the fade plays out.
    if (isShowing() && getAlpha() > 0.0f)
        animator.animateComponent (this, getBounds(), 0.0f, fadeOutMs, true, 1.0, 1.0);

    setVisible (false);
    sendChangeMessage();
}

void VellumBubble::mouseDown (const juce::MouseEvent&)
{
    hide();
}

void VellumBubble::paint (juce::Graphics& g)
{
    const auto area = juce::Rectangle<float> (0.5f, 0.5f, (float) getWidth() - 1.0f, (float) getHeight() - 1.0f);
    g.setColour (findColour (juce::BubbleComponent::backgroundColourId));
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (findColour (juce::BubbleComponent::outlineColourId));
    g.drawRoundedRectangle (area, cornerSize, 1.0f);

    g.setFont (font);
    g.setColour (findColour (juce::TooltipWindow::textColourId));
    g.drawFittedText (text, getLocalBounds(), juce::Justification::centred, 1, 0.0f);
}
} // namespace vellum
