// The small drawn pieces of the module row: the vinyl panel's dust brackets, the tilt panel's
// slope icons, the vinyl panel's mono/stereo icons, a switched-off panel's dimming overlay and the
// outline that marks a dragged panel. Each caches its drawing (buffered to an image).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** Two hooks above the vinyl panel's dust knobs, around the "DUST" heading. */
class DustBrackets : public juce::Component
{
public:
    void paint (juce::Graphics&) override;
};

/** A small tilt curve over a centre line: -1 high on the left, +1 high on the right. */
class TiltIcon : public juce::Component
{
public:
    static constexpr int maxWidth = 30; // the curve holds two points per pixel

    void setTilt (int direction);
    void paint (juce::Graphics&) override;

    int getTilt() const noexcept { return tilt; }
    float curvePoint (int i) const noexcept { return curve[(std::size_t) i]; }

private:
    int tilt = 0;
    std::array<float, 2 * maxWidth> curve {};
};

/** One circle (mono) or two overlapping circles (stereo). */
class Stereo : public juce::Component
{
public:
    void paint (juce::Graphics&) override;

    int stereo = 0;
};

/** The outline around a panel while it is dragged. */
class Indicator : public juce::Component
{
public:
    void paint (juce::Graphics&) override;
};
