// Listens to knobs and parameter switches and hands each drag or click to the host as a gesture
// with its value, as the plug-in window and the module panels both do.
#pragma once

#include "vellum/VellumButton.h"
#include "vellum/VellumKnob.h"

#include <juce_gui_basics/juce_gui_basics.h>

class HostGestureForwarder : public juce::Slider::Listener,
                             public juce::Button::Listener
{
public:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;

protected:
    /** Makes the owner (a component that forwards gestures and hears lock messages) the knob's
        listener, once, and the parent of its bubbles. */
    template <typename Owner>
    static void listenToKnob (vellum::VellumKnob& knob, Owner& owner)
    {
        knob.bubbleParent = &owner;
        knob.removeListener (&owner);
        knob.addListener (&owner);
        knob.removeActionListener (&owner);
        knob.addActionListener (&owner);
        knob.bubbleOpacity = 0.95f;
    }

    /** The same for a parameter switch. */
    template <typename Owner>
    static void listenToButton (vellum::VellumButton& button, Owner& owner)
    {
        button.removeListener (&owner);
        button.removeActionListener (&owner);
        button.addListeners (&owner, &owner);
        button.setSizeMode (2);
    }
};
