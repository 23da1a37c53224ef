// Listens to knobs and parameter switches and hands each drag or click to the host as a gesture
// with its value, as the plug-in window and the module panels both do.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HostGestureForwarder : public juce::Slider::Listener,
                             public juce::Button::Listener
{
public:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
};
