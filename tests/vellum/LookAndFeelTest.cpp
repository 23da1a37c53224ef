// The look-and-feel: its colour table, fonts and metrics, and its drawings checked by pixel.
#include <gtest/gtest.h>

#include "vellum/VellumLookAndFeel.h"

namespace
{
using vellum::VellumLookAndFeel;

// Creates a cleared software ARGB canvas so that pixels can be read back with getPixelAt. Each
// drawing test starts from alpha 0, so any non-zero alpha is ink from the look-and-feel.
juce::Image canvas (int w, int h)
{
    return juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
}

// Weights red, green and blue by 0.299, 0.587 and 0.114 on the 0–255 scale, so a grey of 0x20 in
// every channel gives 32.
float luminance (juce::Colour c)
{
    return 0.299f * (float) c.getRed() + 0.587f * (float) c.getGreen() + 0.114f * (float) c.getBlue();
}

/** Darkest pixel in an area, as seen over white. */
float darkestIn (const juce::Image& image, juce::Rectangle<int> area)
{
    // Starts above the largest real result, which is 255, so the first pixel always replaces it.
    // An empty area returns 1e9, which passes any greater-than check.
    float best = 1.0e9f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            const float a = c.getFloatAlpha();
            // Blends each pixel over white. A clear pixel counts as 255 and an opaque 0xff202020
            // counts as 32, so a low result means dark ink was drawn somewhere in the area.
            best = std::min (best, a * luminance (c) + (1.0f - a) * 255.0f);
        }
    return best;
}

// The canvas takes only the area's width and height, so callers pass areas at the origin to keep
// the drawing on the canvas.
juce::Image drawItem (VellumLookAndFeel& lf, juce::Rectangle<int> area, bool separator, bool active, bool highlighted,
                      bool ticked, const juce::Drawable* icon = nullptr, const juce::String& text = "Item")
{
    auto image = canvas (area.getWidth(), area.getHeight());
    juce::Graphics g (image);
    // The false argument means no sub-menu, the empty string means no shortcut text, and the last
    // nullptr leaves the text colour to the look-and-feel's colour table.
    lf.drawPopupMenuItem (g, area, separator, active, highlighted, ticked, false, text, {}, icon, nullptr);
    return image;
}
} // namespace

TEST (VellumLookAndFeel, ColourTable)
{
    VellumLookAndFeel lf;
    const std::pair<int, juce::uint32> rows[] = {
        { juce::PopupMenu::backgroundColourId, 0x00000000 },        { juce::PopupMenu::textColourId, 0xff202020 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xffd2d2d2 }, { juce::PopupMenu::highlightedTextColourId, 0xff151515 },
        { juce::PopupMenu::headerTextColourId, 0xff202020 },        { juce::Label::textColourId, 0xff202020 },
        { juce::Label::textWhenEditingColourId, 0xff202020 },       { juce::ComboBox::textColourId, 0xffd2d2d2 },
        { juce::ComboBox::arrowColourId, 0xffd2d2d2 },              { juce::BubbleComponent::backgroundColourId, 0xf2d2d2d2 },
        { juce::BubbleComponent::outlineColourId, 0x73969696 },     { juce::TooltipWindow::backgroundColourId, 0xffd2d2d2 },
        { juce::TooltipWindow::textColourId, 0xff202020 },          { juce::TextButton::buttonColourId, 0x80d2d2d2 },
        { juce::TextButton::buttonOnColourId, 0xff3b3b3b },         { juce::TextButton::textColourOffId, 0xff000000 },
        { juce::TextButton::textColourOnId, 0xff202020 },           { juce::ToggleButton::textColourId, 0xff202020 },
        { juce::ToggleButton::tickColourId, 0xff202020 },           { juce::TextEditor::backgroundColourId, 0x00000000 },
        { juce::TextEditor::textColourId, 0xff202020 },             { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0x00000000 },   { juce::TextEditor::highlightColourId, 0xffa1a1a1 },
        { juce::TextEditor::highlightedTextColourId, 0xff181818 },  { juce::CaretComponent::caretColourId, 0xff535353 },
        { juce::ScrollBar::thumbColourId, 0xffa1a1a1 },             { juce::ListBox::backgroundColourId, 0x00000000 },
        { juce::ListBox::textColourId, 0xff202020 },                { juce::Slider::thumbColourId, 0xff788593 },
        { juce::Slider::trackColourId, 0xff35495e },                { juce::Slider::backgroundColourId, 0xff18191a },
    };
    // Compares exact ARGB values; the id streamed as hex names the row that failed.
    for (const auto& [id, argb] : rows)
        EXPECT_EQ (lf.findColour (id).getARGB(), argb) << "colour id 0x" << juce::String::toHexString (id);

    // This darkening accounts for the highlight colour 0xc6c6c6 that HighlightedItemsAndTicks
    // expects: 0xd2 is 210, and 210 / 1.06 rounds to 198, which is 0xc6.
    EXPECT_FLOAT_EQ (lf.menuHighlightDarkening, 0.06f);
    EXPECT_FLOAT_EQ (lf.menuHighlightAlpha, 1.0f);
   #if ! JUCE_LINUX // JUCE has no native alert windows on Linux and always answers false there
    EXPECT_TRUE (lf.isUsingNativeAlertWindows());
   #endif
}

TEST (VellumLookAndFeel, FontsAndMetrics)
{
    VellumLookAndFeel lf;
    // Faces are compared by pointer below, so these checks pass only if each accessor hands out
    // the same typeface object on every call.
    const auto regular = VellumLookAndFeel::regularFace(), bold = VellumLookAndFeel::boldFace();

    // Only a plain bold font selects the bold face.
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (12.0f, juce::Font::plain)).get(), regular.get());
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (12.0f, juce::Font::bold)).get(), bold.get());
    // Adding italic or underlined to bold falls back to the regular face.
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (12.0f, juce::Font::bold | juce::Font::italic)).get(), regular.get());
    EXPECT_EQ (lf.getTypefaceForFont (juce::Font (12.0f, juce::Font::bold | juce::Font::underlined)).get(), regular.get());

    // The label's name is what matters here: its own 10-point italic font is ignored, and the
    // result is 27 high in the bold face.
    juce::Label name ("pluginName", "GRAINFOLD");
    name.setFont (juce::Font (10.0f, juce::Font::italic));
    const auto nameFont = lf.getLabelFont (name);
    EXPECT_FLOAT_EQ (nameFont.getHeight(), 27.0f);
    EXPECT_EQ (nameFont.getTypefacePtr().get(), bold.get());

    juce::Label other ("other", "x");
    // Labels with any other name keep the style and height of their own font.
    other.setFont (juce::Font (18.0f, juce::Font::bold));
    const auto otherFont = lf.getLabelFont (other);
    EXPECT_EQ (otherFont.getTypefaceStyle(), "Bold");
    EXPECT_NEAR (otherFont.getHeightInPoints(), juce::Font (18.0f, juce::Font::bold).getHeightInPoints(), 0.01f);

    EXPECT_FLOAT_EQ (lf.getPopupMenuFont().getHeight(), 16.0f);
    EXPECT_EQ (lf.getPopupMenuFont().getTypefacePtr().get(), regular.get());
    EXPECT_EQ (lf.getDefaultMenuBarHeight(), 24);
    EXPECT_EQ (lf.getPopupMenuBorderSize(), 2);

    juce::ScrollBar bar (true);
    bar.setSize (8, 100);
    EXPECT_EQ (lf.getMinimumScrollbarThumbSize (bar), 16);

    juce::Slider slider;
    // The slider popup uses the system sans-serif family rather than either face returned by the
    // look-and-feel.
    EXPECT_EQ (lf.getSliderPopupFont (slider).getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
}

TEST (VellumLookAndFeel, MenusOpenInsideTheTargetsParent)
{
    VellumLookAndFeel lf;
    juce::Component parent, target;
    parent.addAndMakeVisible (target);
    // With a target, the menu's parent is the target's own parent component.
    EXPECT_EQ (lf.getParentComponentForMenuOptions (juce::PopupMenu::Options().withTargetComponent (&target)), &parent);

    // When the target has no parent, the options' parent component is used. With neither a target
    // nor a parent, the result is nullptr.
    juce::Component lonely, fallback;
    EXPECT_EQ (lf.getParentComponentForMenuOptions (
                   juce::PopupMenu::Options().withTargetComponent (&lonely).withParentComponent (&fallback)),
               &fallback);
    EXPECT_EQ (lf.getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
}

TEST (VellumLookAndFeel, MenuSeparatorIsOneFaintLineInTheMiddle)
{
    VellumLookAndFeel lf;
    // The area is 100 by 9 and is marked as a separator, active and not highlighted.
    const auto image = drawItem (lf, { 0, 0, 100, 9 }, true, true, false, false);
    for (int x = 0; x < 100; ++x)
        for (int y = 0; y < 9; ++y)
        {
            const auto alpha = image.getPixelAt (x, y).getAlpha();
            // Only the middle row (9 / 2 rounded down is 4) is drawn, with a 5-pixel margin at
            // each end, at one uniform alpha. Every other pixel must stay clear.
            if (y == 4 && x >= 5 && x < 95)
                ASSERT_EQ (alpha, 76) << x << "," << y;
            else
                ASSERT_EQ (alpha, 0) << x << "," << y;
        }
}

TEST (VellumLookAndFeel, HighlightedItemsAndTicks)
{
    VellumLookAndFeel lf;
    const juce::Rectangle<int> area (0, 0, 200, 26);

    // Highlighted: 0xd2 darkened by 0.06 is 0xc6, opaque; an inactive one draws its text at 0.3.
    const auto inactive = drawItem (lf, area, false, false, true, false);
    EXPECT_EQ (inactive.getPixelAt (10, 12).getARGB(), 0xffc6c6c6u);
    // The point (2, 1) lies outside the highlight, which shows the highlight is inset from the
    // item's edges.
    EXPECT_EQ (inactive.getPixelAt (2, 1).getAlpha(), 0) << "outside the highlight stays clear";
    // The text region spans x from 30 to 110. Faded text must stay above 120 there, while the
    // active case below must reach under 80.
    EXPECT_GT (darkestIn (inactive, { 30, 0, 80, 26 }), 120.0f);

    const auto active = drawItem (lf, area, false, true, true, false);
    EXPECT_EQ (active.getPixelAt (10, 12).getARGB(), 0xffc6c6c6u);
    EXPECT_LT (darkestIn (active, { 30, 0, 80, 26 }), 80.0f);

    const auto plain = drawItem (lf, area, false, true, false, false);
    // Without highlighting, the area under the text column stays fully clear.
    EXPECT_EQ (plain.getPixelAt (10, 12).getAlpha(), 0) << "no background when not highlighted";

    // The tick is a dot in the icon column; an icon replaces it.
    const auto ticked = drawItem (lf, area, false, true, false, true);
    // The tick is looked for in the first 28 pixels, the icon column.
    EXPECT_LT (darkestIn (ticked, { 0, 0, 28, 26 }), 80.0f);

    juce::DrawablePath emptyIcon;
    // An icon with nothing to draw still takes the tick's place, so the whole icon column stays
    // clear.
    const auto withIcon = drawItem (lf, area, false, true, false, true, &emptyIcon);
    for (int y = 0; y < 26; ++y)
        for (int x = 0; x < 28; ++x)
            ASSERT_EQ (withIcon.getPixelAt (x, y).getAlpha(), 0) << x << "," << y;
}

TEST (VellumLookAndFeel, TickBoxAndTextButton)
{
    VellumLookAndFeel lf;
    juce::Component host;
    for (const bool ticked : { false, true })
    {
        auto image = canvas (30, 30);
        juce::Graphics g (image);
        // The box is asked for at (4, 4) with size 20 by 20, ticked in one pass and unticked in
        // the other, enabled and not highlighted.
        lf.drawTickBox (g, host, 4.0f, 4.0f, 20.0f, 20.0f, ticked, true, false, false);
        // box 14 x 14 at (2, 7.5): outline in 0xff202020, centre dot only when ticked
        EXPECT_GT (image.getPixelAt (2, 14).getAlpha(), 100);
        // Comparing the condition with ticked checks both states with one line: an opaque centre
        // must appear exactly when the box is ticked.
        EXPECT_EQ (image.getPixelAt (9, 14).getAlpha() > 200, ticked);
    }

    juce::TextButton thin ("x");
    // A button one pixel wide draws no background at all, even with an opaque red colour.
    thin.setBounds (0, 0, 1, 20);
    auto image = canvas (1, 20);
    juce::Graphics g (image);
    lf.drawButtonBackground (g, thin, juce::Colours::red, false, false);
    for (int y = 0; y < 20; ++y)
        ASSERT_EQ (image.getPixelAt (0, y).getAlpha(), 0);
}

TEST (VellumLookAndFeel, TooltipOpensAwayFromTheCentre)
{
    VellumLookAndFeel lf;
    const juce::Rectangle<int> parent (0, 0, 900, 445);

    const auto lowerRight = lf.getTooltipBounds ("Tooltip", { 600, 300 }, parent);
    // The point (600, 300) lies right of and below the parent's centre at (450, 222.5). The
    // tooltip therefore ends 12 pixels to its left and 6 above it.
    EXPECT_EQ (lowerRight.getRight(), 600 - 12);
    EXPECT_EQ (lowerRight.getBottom(), 300 - 6);

    const auto upperLeft = lf.getTooltipBounds ("Tooltip", { 100, 100 }, parent);
    // A point up and to the left of the centre puts the tooltip's corner 24 pixels to the right
    // and 6 below. Its width does not depend on which side it opens on.
    EXPECT_EQ (upperLeft.getPosition(), juce::Point<int> (124, 106));
    EXPECT_EQ (upperLeft.getWidth(), lowerRight.getWidth());

    // Wider than the area: cut to it and kept inside.
    const auto wide = lf.getTooltipBounds ("A long tooltip text that will not fit in a narrow area", { 10, 10 },
                                           { 0, 0, 120, 200 });
    // The text is too wide for a 120-wide area, so the width is cut to exactly 120 and the bounds
    // stay inside the area.
    EXPECT_EQ (wide.getWidth(), 120);
    EXPECT_TRUE (juce::Rectangle<int> (0, 0, 120, 200).contains (wide));
}

TEST (VellumLookAndFeel, CornerResizer)
{
    VellumLookAndFeel lf;
    // Draws a square resizer of the given size with the mouse-over flag set as asked and dragging
    // off.
    const auto draw = [&lf] (int size, bool over)
    {
        auto image = canvas (size, size);
        juce::Graphics g (image);
        lf.drawCornerResizer (g, size, size, over, false);
        return image;
    };

    // At 4 pixels square the resizer draws nothing.
    const auto tiny = draw (4, true);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            ASSERT_EQ (tiny.getPixelAt (x, y).getAlpha(), 0);

    // (14, 14) lies where both arms of the L meet, (4, 4) outside it.
    EXPECT_EQ (draw (20, true).getPixelAt (14, 14).getARGB(), 0xffd3d3d3u);
    // Without mouse-over, the same pixel has an alpha of about 0x4c. The tolerance of 1 allows for
    // rounding.
    EXPECT_NEAR (draw (20, false).getPixelAt (14, 14).getAlpha(), 0x4c, 1);
    EXPECT_EQ (draw (20, true).getPixelAt (4, 4).getAlpha(), 0);
}
