// A text bubble that its owner fades in; a click on it, or hide(), fades it out again.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellum
{
class VellumBubble : public juce::Component, public juce::ChangeBroadcaster
{
public:
    VellumBubble();

    void setText (const juce::String& newText);
    void setFont (const juce::Font& newFont);

    /** Fades the bubble out, hides it and sends a change message; nothing when hidden and transparent. */
    void hide();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    const juce::String& getText() const { return text; }

    juce::Font font;
    juce::String text;
    juce::ComponentAnimator animator; // the owner fades the bubble in with it

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellumBubble)
};
} // namespace vellum
