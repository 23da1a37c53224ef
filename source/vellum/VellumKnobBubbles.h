// The knob's two bubbles, children of the knob's bubbleParent but owned by the knob: the value
// bubble shown while the knob is turned, and the value-entry box. Both fade with their own
// ComponentAnimator and close themselves through their own Timer. Message thread only.
#pragma once

#include "VellumKnob.h"

namespace vellum
{
/** What both bubbles share: the fades, and the close that a timer schedules. */
class FadingBubble : public juce::Component,
                     private juce::Timer
{
public:
    static constexpr int fadeMs = 300;

    /** Fades in to `opacity`, in place; acts only on a fully transparent bubble. */
    void fadeInBubble();
    /** Hides the bubble at once, a snapshot of it fading out in its place when it is on screen. */
    void fadeOutBubble();

    /** Schedules the closing fade after `ms`; starting it again restarts the delay. */
    void closeAfter (int ms) { startTimer (ms); }
    /** The pending close delay in milliseconds, or 0 when no close is pending. */
    int getCloseDelay() const noexcept { return isTimerRunning() ? getTimerInterval() : 0; }

protected:
    FadingBubble (VellumKnob& owner, float opacity);

    /** Fills and outlines the rounded bubble in the knob's bubble colours. */
    void paintFrame (juce::Graphics&) const;
    /** The bubble's place under the knob for a width, with the knob's offsets. */
    juce::Point<int> placeUnderKnob (int xShift) const;

    VellumKnob& owner;
    juce::ComponentAnimator animator;

private:
    void timerCallback() override;

    const float opacity;
};

class VellumKnob::VellumBubbleKnob : public FadingBubble
{
public:
    explicit VellumBubbleKnob (VellumKnob& owner);

    /** Ends a running fade at its end state, stores the text and places the bubble under the knob. */
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void paint (juce::Graphics&) override;

private:
    juce::Font font;
    juce::String text;
};

class VellumKnob::VellumBubbleEditValueKnob : public FadingBubble,
                                              private juce::TextEditor::Listener
{
public:
    static constexpr int minimumWidth = 50;
    static constexpr int height = 28;
    static constexpr int maximumTextLength = 12;
    static constexpr int closeOnEscapeMs = 250;
    static constexpr int closeOnFocusLossMs = 500;

    explicit VellumBubbleEditValueKnob (VellumKnob& owner);

    /** Places the box under the knob and shows `newText` in the editor, without notification. */
    void setText (const juce::String& newText);
    void focusEditor();

    juce::TextEditor& getEditor() noexcept { return editor; }

    void paint (juce::Graphics&) override;

    // TextEditor::Listener (public so that tests and accessibility can drive them)
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

private:
    juce::TextEditor editor;
};
} // namespace vellum
