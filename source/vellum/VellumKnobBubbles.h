// The knob's two bubbles, children of the knob's bubbleParent but owned by the knob: the value
// bubble shown while the knob is turned, and the value-entry box. Both fade with their own
// ComponentAnimator and close themselves through their own Timer. Message thread only.
#pragma once

#include "VellumKnob.h"

namespace vellum
{
class VellumKnob::VellumBubbleKnob : public juce::Component,
                                     private juce::Timer
{
public:
    static constexpr int fadeMs = 300;

    explicit VellumBubbleKnob (VellumKnob& owner);

    /** Ends a running fade at its end state, stores the text and places the bubble under the knob. */
    void setText (const juce::String& newText);
    const juce::String& getText() const noexcept { return text; }

    void fadeInBubble();
    void fadeOutBubble();

    /** Schedules the closing fade after `ms`; starting it again restarts the delay. */
    void closeAfter (int ms) { startTimer (ms); }
    bool isClosePending() const noexcept { return isTimerRunning(); }

    void paint (juce::Graphics&) override;

private:
    void timerCallback() override;

    VellumKnob& owner;
    juce::Font font;
    juce::String text;
    float opacity;
    juce::ComponentAnimator animator;
};

class VellumKnob::VellumBubbleEditValueKnob : public juce::Component,
                                              private juce::Timer,
                                              private juce::TextEditor::Listener
{
public:
    static constexpr int fadeMs = 300;
    static constexpr int minimumWidth = 50;
    static constexpr int height = 28;
    static constexpr int maximumTextLength = 12;
    static constexpr int closeOnEscapeMs = 250;
    static constexpr int closeOnFocusLossMs = 500;

    explicit VellumBubbleEditValueKnob (VellumKnob& owner);

    /** Places the box under the knob and shows `newText` in the editor, without notification. */
    void setText (const juce::String& newText);
    void focusEditor();

    void fadeInBubble();
    void fadeOutBubble();

    void closeAfter (int ms) { startTimer (ms); }
    bool isClosePending() const noexcept { return isTimerRunning(); }

    juce::TextEditor& getEditor() noexcept { return editor; }

    void paint (juce::Graphics&) override;

    // TextEditor::Listener (public so that tests and accessibility can drive them)
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void textEditorEscapeKeyPressed (juce::TextEditor&) override;
    void textEditorFocusLost (juce::TextEditor&) override;

private:
    void timerCallback() override;

    VellumKnob& owner;
    juce::TextEditor editor;
    float opacity;
    juce::ComponentAnimator animator;
};
} // namespace vellum
