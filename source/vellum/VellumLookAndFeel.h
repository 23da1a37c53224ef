// The look-and-feel every editor of an instance uses: a light-grey colour table, two embedded
// Open Sans faces, our own popup menus, text and toggle buttons, tooltips and resize corner.
// It is never JUCE's default look-and-feel, so code that builds its own fonts outside a label
// takes regularFace() / boldFace() directly.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vellum
{
class VellumLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VellumLookAndFeel();
    ~VellumLookAndFeel() override;

    /** The embedded faces, created once for the process. */
    static juce::Typeface::Ptr regularFace();
    static juce::Typeface::Ptr boldFace();

    /** A font of the regular (or bold) face at height h. */
    static juce::Font regularFont (float height);
    static juce::Font boldFont (float height);

    const float menuHighlightDarkening = 0.06f;
    const float menuHighlightAlpha = 1.0f;

    // ScrollBar
    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override;

    // LookAndFeel
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font&) override;

    // Button
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isHighlighted, bool isDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool isHighlighted, bool isDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool isHighlighted, bool isDown) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool isHighlighted, bool isDown) override;

    // PopupMenu
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    void drawPopupMenuUpDownArrow (juce::Graphics&, int width, int height, bool isScrollUpArrow) override;
    int getDefaultMenuBarHeight() override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override;
    int getPopupMenuBorderSize() override;

    // ComboBox
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;

    // Label
    juce::Font getLabelFont (juce::Label&) override;

    // Slider
    juce::Font getSliderPopupFont (juce::Slider&) override;

    // ResizableWindow
    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;
    void drawResizableFrame (juce::Graphics&, int w, int h, const juce::BorderSize<int>&) override;

    // TooltipWindow
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

private:
    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VellumLookAndFeel)
};
} // namespace vellum
