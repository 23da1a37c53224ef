// The editor's image button. Bound to a parameter it is an on/off switch that mirrors the
// parameter (on above 0.5), with the knob's lock menu and padlock; unbound it is a push button
// that calls its listener. It never writes its parameter: its Button::Listener turns each click
// into a change gesture and a host notification. Message thread only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace vellum
{
class VellumButton : public juce::ImageButton,
                     public juce::ActionBroadcaster,
                     private juce::Timer
{
public:
    /** How long a push button keeps its down image after release. */
    static constexpr int pushReleaseHoldMs = 80;
    /** A wheel movement smaller than this in both axes does nothing. */
    static constexpr float wheelThreshold = 0.01f;

    VellumButton();
    ~VellumButton() override;

    /** Makes a parameter switch (a toggle fired on mouse-down); a null parameter leaves it unbound. */
    void setup (juce::AudioProcessorParameter* parameterToUse, juce::Image normalToUse, juce::Image downToUse,
                int x, int y);
    /** Makes a push button with one listener. */
    void setupWithoutParameter (juce::Image normalToUse, juce::Image downToUse, int x, int y,
                                juce::Button::Listener* listener);
    void setButtonImages (juce::Image normalToUse, juce::Image downToUse);

    /** The button is the natural image size divided by `mode` (1 to 3; anything else acts as 1). */
    void setSizeMode (int mode);
    void syncFromParameter();
    void addListeners (juce::Button::Listener* buttonListener, juce::ActionListener* actionListener);

    void showLockMenu();
    void menuItemChosen (int result);

    juce::AudioProcessorParameter* getParameter() const noexcept { return parameter; }
    const juce::PopupMenu& getLockMenu() const noexcept          { return lockMenu; }
    juce::ImageComponent& getLockIcon() noexcept                 { return lockIcon; }
    int getSizeMode() const noexcept                             { return sizeMode; }
    /** The time a push button still has to show its down image after release, or 0. */
    int getPendingReleaseDelay() const noexcept                  { return isTimerRunning() ? getTimerInterval() : 0; }

    /** The image the button shows: the down image while on, the normal image otherwise. */
    juce::Image getShownImage() const;

    bool lockMenuEnabled = false;
    bool locked = false;
    bool leftHandedMouse = false;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void timerCallback() override;

    juce::AudioProcessorParameter* parameter = nullptr;
    int sizeMode = 1;
    int imageWidth = 0, imageHeight = 0;

    // Our own copies: ImageButton's image choice is private, so painting picks from these.
    juce::Image normal, down;

    juce::ImageComponent lockIcon { "lockIcon" };
    juce::Image lockImage;
    juce::PopupMenu lockMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellumButton)
};
} // namespace vellum
