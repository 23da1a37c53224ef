#include "VellumKnobBubbles.h"

#include <cmath>

namespace vellum
{
namespace
{
constexpr float cornerSize = 7.0f;
constexpr int gapBelowKnob = 5;
constexpr float editorFontHeight = 14.0f;
constexpr juce::uint32 editorTextColour = 0xff202020;
} // namespace

//==============================================================================
FadingBubble::FadingBubble (VellumKnob& knob, float opacityWhenShown)
    : owner (knob),
      opacity (opacityWhenShown)
{
    setAlwaysOnTop (true);
    setLookAndFeel (&knob.getLookAndFeel());
    setAlpha (0.0f);
    setVisible (false);
}

// A hidden bubble may still be fading out: its snapshot fades while the bubble keeps its old alpha
// until the fade ends. Ending that fade at once makes it transparent, so it shows again right now.
void FadingBubble::fadeInBubble()
{
    stopTimer();
    if (! isVisible())
    {
        animator.cancelAnimation (this, true);
        setAlpha (0.0f);
    }
    if (getAlpha() != 0.0f)
        return;

    setVisible (true);
    animator.animateComponent (this, getBounds(), opacity, fadeMs, false, 1.0, 1.0);
}

// The animator gives the bubble alpha 0 when the snapshot's fade ends. Off screen there is no
// fade, so the bubble is made transparent here, or the next fade-in (which starts only from alpha
// 0) would never show it again. A fade-in still running is ended first, or it would raise the
// hidden bubble's alpha afterwards.
void FadingBubble::fadeOutBubble()
{
    stopTimer();
    if (getAlpha() <= 0.0f && ! isVisible())
        return;

    animator.cancelAnimation (this, false);

    if (isShowing() && getAlpha() > 0.0f)
        animator.animateComponent (this, getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);
    else
        setAlpha (0.0f);

    setVisible (false);
}

void FadingBubble::timerCallback()
{
    fadeOutBubble();
    stopTimer();
}

void FadingBubble::paintFrame (juce::Graphics& g) const
{
    const auto area = juce::Rectangle<float> (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f);
    g.setColour (owner.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (owner.findColour (juce::BubbleComponent::outlineColourId));
    g.drawRoundedRectangle (area, cornerSize, 1.0f);
}

juce::Point<int> FadingBubble::placeUnderKnob (int xShift) const
{
    // The offsets are truncated; so are the halvings that centre a bubble (xShift).
    return { owner.getX() + (int) owner.bubbleOffsetX + xShift,
             owner.getY() + (int) owner.bubbleOffsetY + owner.getHeight() + gapBelowKnob };
}

//==============================================================================
VellumKnob::VellumBubbleKnob::VellumBubbleKnob (VellumKnob& knob)
    : FadingBubble (knob, knob.bubbleOpacity),
      font (knob.getLookAndFeel().getSliderPopupFont (knob))
{
    setInterceptsMouseClicks (false, false);
}

void VellumKnob::VellumBubbleKnob::setText (const juce::String& newText)
{
    animator.cancelAnimation (this, true);
    text = newText;

    const auto textWidth = (int) std::ceil (font.getStringWidthFloat (text));
    const auto height = 3 + (int) (1.6f * font.getHeight());
    const auto place = placeUnderKnob ((owner.getWidth() - (textWidth + 20)) / 2);

    setBounds (place.x, place.y, textWidth + 21, height);
    repaint();
}

void VellumKnob::VellumBubbleKnob::paint (juce::Graphics& g)
{
    paintFrame (g);
    g.setFont (font);
    g.setColour (owner.findColour (juce::TooltipWindow::textColourId, true));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
VellumKnob::VellumBubbleEditValueKnob::VellumBubbleEditValueKnob (VellumKnob& knob)
    : FadingBubble (knob, knob.bubbleOpacity)
{
    setWantsKeyboardFocus (true);

    addAndMakeVisible (editor);
    editor.setJustification (juce::Justification::centred);
    editor.setFont (juce::Font (editorFontHeight, juce::Font::plain));
    editor.setText ("0", false);
    editor.addListener (this);
    editor.setWantsKeyboardFocus (true);
    editor.setColour (juce::TextEditor::textColourId, juce::Colour (editorTextColour));
}

void VellumKnob::VellumBubbleEditValueKnob::setText (const juce::String& newText)
{
    const auto width = juce::jmax (owner.getWidth(), minimumWidth);
    const auto place = placeUnderKnob (-(width - owner.getWidth()) / 2);

    setBounds (place.x, place.y, width, height);
    editor.setBounds (0, -2, width, height);
    editor.setText (newText, false);
    repaint();
}

void VellumKnob::VellumBubbleEditValueKnob::focusEditor()
{
    editor.selectAll();
    editor.grabKeyboardFocus();
}

void VellumKnob::VellumBubbleEditValueKnob::paint (juce::Graphics& g)
{
    paintFrame (g);
}

void VellumKnob::VellumBubbleEditValueKnob::textEditorReturnKeyPressed (juce::TextEditor&)
{
    auto* parameter = owner.getParameter();
    if (parameter == nullptr)
        return;

    // A text whose number is NaN has no value and is refused, as the host wrappers refuse it; any
    // other parse, infinities included, reaches the host inside 0..1.
    const auto parsed = parameter->getValueForText (editor.getText());
    if (! std::isnan (parsed))
        parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, parsed));

    editor.setText (parameter->getText (parameter->getValue(), maximumTextLength), false);
    editor.grabKeyboardFocus();
    editor.selectAll();
}

void VellumKnob::VellumBubbleEditValueKnob::textEditorEscapeKeyPressed (juce::TextEditor&)
{
    closeAfter (closeOnEscapeMs);
}

void VellumKnob::VellumBubbleEditValueKnob::textEditorFocusLost (juce::TextEditor&)
{
    closeAfter (closeOnFocusLossMs);
}
} // namespace vellum
