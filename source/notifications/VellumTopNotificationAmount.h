// The badge over the Notifications button: the unread count on a small red tile, nothing at zero.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellum
{
class VellumTopNotificationAmount : public juce::Component
{
public:
    VellumTopNotificationAmount();

    void paint (juce::Graphics&) override;

    int cornerSize = 1;
    int count = 0;
    juce::Colour fillColour { 0xffe74f47 };
    juce::Colour textColour { 0xfff2f2f2 };
};
} // namespace vellum
