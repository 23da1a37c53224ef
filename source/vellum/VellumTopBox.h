// The dark rounded frame behind a group of top-bar buttons; it takes no clicks.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellum
{
class VellumTopBox : public juce::Component
{
public:
    VellumTopBox();

    void paint (juce::Graphics&) override;

    int cornerSize = 3;
    juce::Colour fillColour { 0xff1f2020 };
    juce::Colour lineColour { 0xff000000 };    // inner outline around the fill
    juce::Colour outlineColour { 0xff1f2122 }; // outer outline, one pixel taller: an edge under the box

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellumTopBox)
};
} // namespace vellum
