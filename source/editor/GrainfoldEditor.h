// The editor the host shows: a thin shell that scales the 900 x 445 plug-in window as a whole by
// the "WindowSize" option, keeps a fixed aspect ratio, and writes the product options 1.5 s after
// it opens or is resized. A double click on the resize corner returns to the base size.
// Message thread only.
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class GrainfoldProcessor;
class GrainfoldPluginWindow;

class GrainfoldEditor : public juce::AudioProcessorEditor,
                        private juce::Timer
{
public:
    static constexpr int baseWidth = 900;
    static constexpr int baseHeight = 445;
    static constexpr int minWidth = 450, minHeight = 222;
    static constexpr int maxWidth = 1800, maxHeight = 890;
    static constexpr double minScale = 0.5, maxScale = 2.0;
    static constexpr int settingsWriteDelayMs = 1500;
    static constexpr int scaleResetDelayMs = 100;
    static constexpr juce::uint32 backgroundColour = 0xff2c2c2d;

    explicit GrainfoldEditor (GrainfoldProcessor&);
    ~GrainfoldEditor() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Sets the scale at once (the options menu's size items): the editor's size follows. */
    void setWindowScale (double scale);

    GrainfoldPluginWindow* getPluginWindow() const noexcept { return window.get(); }
    juce::ResizableCornerComponent* getResizeCorner() const noexcept { return resizableCorner.get(); }

    /** The editor size for a scale: the products truncated towards zero. */
    static juce::Point<int> sizeForScale (double scale) noexcept;
    /** The scale for an editor width, clamped to 0.5 .. 2.0. */
    static double scaleForWidth (int width) noexcept;

private:
    void timerCallback() override;

    GrainfoldProcessor& processor;
    std::unique_ptr<GrainfoldPluginWindow> window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrainfoldEditor)
};
