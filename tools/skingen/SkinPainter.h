// The drawings of the skin: one entry per PNG file.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

namespace skingen
{
struct Asset
{
    juce::String fileName;
    std::function<juce::Image()> draw;
};

/** Every PNG the plug-in embeds, in a fixed order. */
std::vector<Asset> allAssets();

// Pieces shared by the skin and the top-bar icons.
juce::Image drawBackground();
juce::Image drawKnobStrip (juce::Colour accent);
juce::Image drawModulePanel (int width, int numKnobRows, int numKnobColumns, bool diagonalScrew);
juce::Image drawSwitch (bool on);
juce::Image drawLock();

/** A top-bar icon: glyph is one of "prev", "next", "save", "delete", "random", "bell", "more",
    "bypass"; on draws the lighter (pressed) image. */
juce::Image drawTopBarIcon (const juce::String& glyph, bool on);
} // namespace skingen
