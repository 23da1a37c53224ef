// The look-and-feel every editor of an instance uses.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellum
{
class VellumLookAndFeel : public juce::LookAndFeel_V4
{
};
} // namespace vellum
