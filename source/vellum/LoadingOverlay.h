// The dimmed cover shown over the whole window while the skin images are re-rendered: a caption
// with a row of dots that grows one dot per timer tick. The owner starts the timer (350 ms).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellum
{
class LoadingOverlay : public juce::Component, public juce::Timer
{
public:
    LoadingOverlay();

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    static constexpr int tickMs = 350;

    juce::String dots;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoadingOverlay)
};
} // namespace vellum
