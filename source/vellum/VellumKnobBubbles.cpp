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

void paintBubbleFrame (juce::Graphics& g, const juce::Component& bubble, const VellumKnob& knob)
{
    const auto area = juce::Rectangle<float> (1.0f, 1.0f, (float) bubble.getWidth() - 2.0f, (float) bubble.getHeight() - 2.0f);
    g.setColour (knob.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillRoundedRectangle (area, cornerSize);
    g.setColour (knob.findColour (juce::BubbleComponent::outlineColourId));
    g.drawRoundedRectangle (area, cornerSize, 1.0f);
}

// Fade-in acts only on a fully transparent bubble, in place.
void fadeIn (juce::Component& bubble, juce::ComponentAnimator& animator, float opacity, int ms)
{
    if (bubble.getAlpha() != 0.0f)
        return;
    bubble.setVisible (true);
    animator.animateComponent (&bubble, bubble.getBounds(), opacity, ms, false, 1.0, 1.0);
}

// Fade-out leaves a snapshot fading in place and hides the bubble at once; the animator gives the
// bubble alpha 0 when the fade ends. A bubble that is not on screen gets no fade, so it is made
// transparent here, or the next fade-in would never show it again.
void fadeOut (juce::Component& bubble, juce::ComponentAnimator& animator, int ms)
{
    if (bubble.getAlpha() <= 0.0f)
        return;

    if (bubble.isShowing())
        animator.animateComponent (&bubble, bubble.getBounds(), 0.0f, ms, true, 1.0, 1.0);
    else
        bubble.setAlpha (0.0f);

    bubble.setVisible (false);
}

int truncatedOffset (float offset) { return (int) offset; }
} // namespace

//==============================================================================
VellumKnob::VellumBubbleKnob::VellumBubbleKnob (VellumKnob& knob)
    : owner (knob),
      font (knob.getLookAndFeel().getSliderPopupFont (knob)),
      opacity (knob.bubbleOpacity)
{
    setAlwaysOnTop (true);
    setLookAndFeel (&knob.getLookAndFeel());
    setAlpha (0.0f);
    setVisible (false);
    setInterceptsMouseClicks (false, false);
}

void VellumKnob::VellumBubbleKnob::setText (const juce::String& newText)
{
    animator.cancelAnimation (this, true);
    text = newText;

    const auto textWidth = (int) std::ceil (font.getStringWidthFloat (text));
    const auto width = textWidth + 21;
    const auto height = 3 + (int) (1.6f * font.getHeight());
    const auto x = owner.getX() + truncatedOffset (owner.bubbleOffsetX) + (owner.getWidth() - (textWidth + 20)) / 2;
    const auto y = owner.getY() + truncatedOffset (owner.bubbleOffsetY) + owner.getHeight() + gapBelowKnob;

    setBounds (x, y, width, height);
    repaint();
}

void VellumKnob::VellumBubbleKnob::fadeInBubble()
{
    stopTimer();
    fadeIn (*this, animator, opacity, fadeMs);
}

void VellumKnob::VellumBubbleKnob::fadeOutBubble()
{
    stopTimer();
    fadeOut (*this, animator, fadeMs);
}

void VellumKnob::VellumBubbleKnob::timerCallback()
{
    fadeOutBubble();
    stopTimer();
}

void VellumKnob::VellumBubbleKnob::paint (juce::Graphics& g)
{
    paintBubbleFrame (g, *this, owner);
    g.setFont (font);
    g.setColour (owner.findColour (juce::TooltipWindow::textColourId, true));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
VellumKnob::VellumBubbleEditValueKnob::VellumBubbleEditValueKnob (VellumKnob& knob)
    : owner (knob),
      opacity (knob.bubbleOpacity)
{
    setAlwaysOnTop (true);
    setLookAndFeel (&knob.getLookAndFeel());
    setAlpha (0.0f);
    setVisible (false);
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
    const auto x = owner.getX() + truncatedOffset (owner.bubbleOffsetX) - (width - owner.getWidth()) / 2;
    const auto y = owner.getY() + truncatedOffset (owner.bubbleOffsetY) + owner.getHeight() + gapBelowKnob;

    setBounds (x, y, width, height);
    editor.setBounds (0, -2, width, height);
    editor.setText (newText, false);
    repaint();
}

void VellumKnob::VellumBubbleEditValueKnob::focusEditor()
{
    editor.selectAll();
    editor.grabKeyboardFocus();
}

void VellumKnob::VellumBubbleEditValueKnob::fadeInBubble()
{
    stopTimer();
    fadeIn (*this, animator, opacity, fadeMs);
}

void VellumKnob::VellumBubbleEditValueKnob::fadeOutBubble()
{
    stopTimer();
    fadeOut (*this, animator, fadeMs);
}

void VellumKnob::VellumBubbleEditValueKnob::timerCallback()
{
    fadeOutBubble();
    stopTimer();
}

void VellumKnob::VellumBubbleEditValueKnob::paint (juce::Graphics& g)
{
    paintBubbleFrame (g, *this, owner);
}

void VellumKnob::VellumBubbleEditValueKnob::textEditorReturnKeyPressed (juce::TextEditor&)
{
    auto* parameter = owner.getParameter();
    if (parameter == nullptr)
        return;

    // A parse may give anything (an unbounded text range, NaN): the host only sees 0..1.
    const auto parsed = parameter->getValueForText (editor.getText());
    if (std::isfinite (parsed))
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
