// The rotary control of a continuous parameter: one frame of a vertical filmstrip per value, a
// fading value bubble while it is touched, a value-entry box, and a parameter-lock menu whose
// choices reach the action listeners as text messages.
//
// The knob never writes its parameter on a drag: its Slider::Listeners turn value changes and
// drags into host notifications and change gestures. Only the value-entry box sets the parameter.
// Message thread only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vellum
{
class VellumKnob : public juce::Slider,
                   public juce::ActionBroadcaster
{
public:
    class VellumBubbleKnob;
    class VellumBubbleEditValueKnob;

    /** The context menu's own item; the lock items are those of ParameterLock. */
    static constexpr int editValueItem = 8;

    explicit VellumKnob (const juce::String& name);
    ~VellumKnob() override;

    /** Binds the parameter (may be null) and places the knob at its natural frame size. */
    void setup (juce::AudioProcessorParameter* parameterToUse, juce::Image filmstripImage,
                int frameCount, int x, int y);
    void setFilmstrip (juce::Image image, int frameCount);

    /** Switches to the double-resolution skin and places the padlock. Call after the bubble fields. */
    void updateLayout();

    /** Pulls the parameter's value into the slider, unless the mouse holds the knob. */
    void syncFromParameter();

    void setLocked (bool shouldBeLocked);

    void showPopupMenu();
    void menuItemChosen (int result);

    /** Shows or refreshes the value bubble with the current value text. */
    void showValueBubble();
    /** Opens the value-entry box with the parameter's text, selected and focused. */
    void openEditBox();

    juce::String getTextFromValue (double value) override;

    juce::AudioProcessorParameter* getParameter() const noexcept { return parameter; }
    const juce::PopupMenu& getContextMenu() const noexcept       { return contextMenu; }
    int getFrameIndex() const noexcept;
    juce::ImageComponent& getLockIcon() noexcept                 { return lockIcon; }
    VellumBubbleKnob* getValueBubble() const noexcept            { return valueBubble.get(); }
    VellumBubbleEditValueKnob* getEditBubble() const noexcept    { return editBubble.get(); }

    // Set by the owner after setup, before updateLayout.
    bool leftHandedMouse = false;
    float bubbleOpacity = 0.95f;
    juce::Component* bubbleParent = nullptr;
    float bubbleOffsetX = 0.0f, bubbleOffsetY = 0.0f;

    bool editValueEnabled = false;
    bool lockMenuEnabled = false;
    bool locked = false;
    bool randomLockEnabled = false;
    bool randomLocked = false;

    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;

private:
    /** The slider's double-click action: the return value, between a drag start and a drag end. */
    void resetToDoubleClickValue (const juce::MouseEvent&);
    void ensureValueBubble();

    juce::AudioProcessorParameter* parameter = nullptr;
    juce::Image filmstrip;
    int numFrames = 0;
    int frameWidth = 0, frameHeight = 0;
    int imageScale = 1;
    double valueSpan = 0.0;
    bool mouseIsDown = false;

    juce::ImageComponent lockIcon { "lockIcon" };
    juce::Image lockImage;
    juce::PopupMenu contextMenu;

    std::unique_ptr<VellumBubbleKnob> valueBubble;
    std::unique_ptr<VellumBubbleEditValueKnob> editBubble;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellumKnob)
};

/** Modifier keys as they are now, with the event's mouse buttons: the keyboard state is read at
    the moment of the call, since hosts may swallow modifier key events. */
juce::ModifierKeys currentModifiersFor (const juce::MouseEvent& e);

/** The left-handed swap: a right-button press becomes a left-button press, any other a right. */
juce::ModifierKeys swapMouseButtons (juce::ModifierKeys mods);
} // namespace vellum
