// The About box: a light rounded box in the middle of the plug-in window with the logo, the product
// name, the version line and the credits. The component itself is transparent and covers the whole
// window, so a click anywhere outside the logo band closes it. Clicking the logo again and again
// brings up a speech bubble. Message thread only.
#pragma once

#include "vellum/VellumBubble.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class AboutWindow : public juce::Component
{
public:
    static constexpr const char* productVersion = "1.6.2";

    /** The version line, "Version 1.6.2 (build ...)". */
    static juce::String versionText();

    AboutWindow();
    ~AboutWindow() override;

    /** Lays the box out again and fades it in; the click counts start from zero. */
    void show();
    /** Fades the window out (nothing while it is fully transparent). */
    void hide();
    void layoutContents();

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    std::unique_ptr<juce::Drawable> logo;
    juce::Label nameLabel, versionLabel;
    std::array<juce::Label, 4> headingLabels, creditLabels;
    juce::Label closingCreditLabel;
    vellum::VellumBubble bubble;
    juce::ComponentAnimator animator;

    int boxWidth = 240, boxHeight = 354;
    int boxX = 0, boxY = 0;
    int outsideClicks = 0;
    int outsideClicksToClose = 1;
    int logoClicks = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutWindow)
};
