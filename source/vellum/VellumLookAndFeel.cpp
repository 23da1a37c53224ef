/*
 * Supplies a JUCE LookAndFeel: its constructor applies a colour table, and its overrides give
 * popup menus, combo boxes, buttons, toggles, the corner resizer and tooltips their own geometry
 * and fonts. Two typefaces built from embedded font data are created once and shared by every
 * instance; getTypefaceForFont maps any font to one of them according to its style flags. The menu
 * drawing reads the font from getPopupMenuFont, and the tooltip size and drawing share one layout
 * function so the text fits the bounds. Several overrides draw nothing, which leaves those parts
 * blank.
 */
#include "VellumLookAndFeel.h"

#include <BinaryData.h>

namespace vellum
{
namespace
{
// Extra kerning shared by the menu, combo box, plugin-name and slider popup fonts.
constexpr float kerning = 0.01f;
const juce::Colour menuOutline { 0x73969696 };
const juce::Colour cornerOver { 0xffd3d3d3 };

// One colour ID and its ARGB value; the rows are applied in table order.
struct ColourRow
{
    int id;
    juce::uint32 argb;
};

// Set in this order by the constructor.
const ColourRow colourTable[] = {
    { juce::PopupMenu::backgroundColourId, 0x00000000 },
    { juce::PopupMenu::textColourId, 0xff202020 },
    { juce::PopupMenu::highlightedBackgroundColourId, 0xffd2d2d2 },
    { juce::PopupMenu::highlightedTextColourId, 0xff151515 },
    { juce::PopupMenu::headerTextColourId, 0xff202020 },
    { juce::Label::textColourId, 0xff202020 },
    { juce::Label::textWhenEditingColourId, 0xff202020 },
    { juce::ComboBox::textColourId, 0xffd2d2d2 },
    { juce::ComboBox::arrowColourId, 0xffd2d2d2 },
    { juce::BubbleComponent::backgroundColourId, 0xf2d2d2d2 },
    { juce::BubbleComponent::outlineColourId, 0x73969696 },
    { juce::TooltipWindow::backgroundColourId, 0xffd2d2d2 },
    { juce::TooltipWindow::textColourId, 0xff202020 },
    { juce::TextButton::buttonColourId, 0x80d2d2d2 },
    { juce::TextButton::buttonOnColourId, 0xff3b3b3b },
    { juce::TextButton::textColourOffId, 0xff000000 },
    { juce::TextButton::textColourOnId, 0xff202020 },
    { juce::ToggleButton::textColourId, 0xff202020 },
    { juce::ToggleButton::tickColourId, 0xff202020 },
    { juce::TextEditor::backgroundColourId, 0x00000000 },
    { juce::TextEditor::textColourId, 0xff202020 },
    { juce::TextEditor::outlineColourId, 0x00000000 },
    { juce::TextEditor::focusedOutlineColourId, 0x00000000 },
    { juce::TextEditor::highlightColourId, 0xffa1a1a1 },
    { juce::TextEditor::highlightedTextColourId, 0xff181818 },
    { juce::CaretComponent::caretColourId, 0xff535353 },
    { juce::ScrollBar::thumbColourId, 0xffa1a1a1 },
    { juce::ListBox::backgroundColourId, 0x00000000 },
    { juce::ListBox::textColourId, 0xff202020 },
    { juce::Slider::thumbColourId, 0xff788593 },
    { juce::Slider::trackColourId, 0xff35495e },
    { juce::Slider::backgroundColourId, 0xff18191a },
};

juce::Typeface::Ptr makeFace (const char* data, int size)
{
    // The size is converted to size_t for the call.
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace

juce::Typeface::Ptr VellumLookAndFeel::regularFace()
{
    // A function-local static: the face is built on the first call and then shared by every font
    // and every instance.
    static const auto face = makeFace (BinaryData::OpenSansRegular_ttf, BinaryData::OpenSansRegular_ttfSize);
    return face;
}

juce::Typeface::Ptr VellumLookAndFeel::boldFace()
{
    static const auto face = makeFace (BinaryData::OpenSansBold_ttf, BinaryData::OpenSansBold_ttfSize);
    return face;
}

juce::Font VellumLookAndFeel::regularFont (float height)
{
    // The font takes its name and style from the face; only the height is set here.
    return juce::Font (regularFace()).withHeight (height);
}

juce::Font VellumLookAndFeel::boldFont (float height)
{
    return juce::Font (boldFace()).withHeight (height);
}

VellumLookAndFeel::VellumLookAndFeel()
{
    // Each row becomes this look-and-feel's colour for its ID.
    for (const auto& row : colourTable)
        setColour (row.id, juce::Colour (row.argb));
    setUsingNativeAlertWindows (true);
}

VellumLookAndFeel::~VellumLookAndFeel() = default;

// --- scroll bar, fonts ---------------------------------------------------------------------------

int VellumLookAndFeel::getMinimumScrollbarThumbSize (juce::ScrollBar& bar)
{
    // The thumb is at least twice the bar's thickness, so a 10-pixel vertical bar gives a 20-pixel
    // minimum.
    return 2 * juce::jmin (bar.getWidth(), bar.getHeight());
}

juce::Typeface::Ptr VellumLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Only fonts whose style flags are exactly bold get the bold face; italic or bold italic fonts
    // get the regular face.
    return font.getStyleFlags() == juce::Font::bold ? boldFace() : regularFace();
}

juce::Font VellumLookAndFeel::getPopupMenuFont()
{
    return regularFont (16.0f).withExtraKerningFactor (kerning);
}

juce::Font VellumLookAndFeel::getLabelFont (juce::Label& label)
{
    // Labels are matched by component name; only the one named pluginName gets the large bold
    // font.
    if (label.getName() == "pluginName")
        return boldFont (27.0f).withExtraKerningFactor (kerning);

    const auto own = label.getFont();
    // Other labels keep their own point height and bold flag, but are drawn with an embedded face
    // instead of their own typeface.
    return juce::Font (getTypefaceForFont (own)).withPointHeight (own.getHeightInPoints());
}

juce::Font VellumLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    // Unlike the other fonts, the knob's value bubble uses the default sans-serif font rather than
    // an embedded face.
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::plain)
        .withExtraKerningFactor (kerning);
}

juce::Font VellumLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return regularFont (16.0f);
}

juce::Font VellumLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return regularFont (14.0f).withExtraKerningFactor (kerning);
}

// --- popup menus ---------------------------------------------------------------------------------

void VellumLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto area = juce::Rectangle<int> (width, height).toFloat();
    // The menu background uses the highlighted-background colour at menuHighlightAlpha, not
    // PopupMenu::backgroundColourId.
    g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId).withAlpha (menuHighlightAlpha));
    g.fillRoundedRectangle (area, 2.0f);
    g.setColour (menuOutline);
    g.drawRoundedRectangle (area, 2.0f, 1.0f);
}

void VellumLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                           bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                                           bool hasSubMenu, const juce::String& text,
                                           const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                           const juce::Colour* textColour)
{
    const auto font = getPopupMenuFont();
    g.setFont (font);
    const int x0 = area.getX(), y0 = area.getY();

    if (isSeparator)
    {
        const int h = juce::jmax (area.getHeight(), 0);
        // k is the separator's middle row: for a 9-pixel area, round(4.0) = 4, giving a one-pixel
        // line at y0 + 4 inset 5 pixels on each side.
        const int k = juce::jmin (h, juce::roundToInt (h * 0.5f - 0.5f));
        g.setColour (findColour (juce::PopupMenu::textColourId).withAlpha (0.3f));
        g.fillRect (x0 + 5, y0 + k, juce::jmax (area.getWidth() - 10, 0), juce::jmin (1, h - k));
        return;
    }

    const float W = (float) juce::jmax (area.getWidth() - 2, 0);
    const float H = (float) juce::jmax (area.getHeight() - 2, 0);
    // The icon column is a square as wide as the smaller of the inner width and height, after a
    // one-pixel border on each side.
    const float S = juce::jmin (W, H); // icon column

    // A caller-supplied colour is used unless the item is highlighted.
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId)
                         .darker (menuHighlightDarkening)
                         .withAlpha (menuHighlightAlpha));
        // The highlight is inset from the item edges with 3-pixel rounded corners.
        g.fillRoundedRectangle (5.0f, 3.0f, W - 8.0f, H - 4.0f, 3.0f);
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    }

    g.setColour (colour);
    // The reduced opacity applies to the text, tick, arrow and icon alike.
    if (! isActive)
        g.setOpacity (0.3f);

    const float iconW = juce::jmax (S - 2.0f, 0.0f), iconH = juce::jmax (H - 2.0f, 0.0f);
    if (icon != nullptr)
    {
        // The icon is fitted into the column inset by 6 pixels and is only shrunk, never enlarged.
        const juce::Rectangle<float> box ((float) x0 + 9.0f, (float) y0 + 5.0f,
                                          juce::jmax (iconW - 6.0f, 0.0f), juce::jmax (iconH - 6.0f, 0.0f));
        icon->drawWithin (g, box, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);
    }
    else if (isTicked)
    {
        // A ticked item without an icon gets a 6-pixel dot in the icon column.
        g.fillEllipse (iconW * 0.5f + 4.0f, iconH * 0.5f - 2.0f, 6.0f, 6.0f);
    }

    // R is the width left for text after the icon column.
    float R = W - S;
    const float textX = (float) x0 + 1.0f + S;

    if (hasSubMenu)
    {
        // The arrow is 65% of the ascent tall; its truncated height t, capped at R, is taken off
        // the text width. With an ascent of 15, a = 9.75 and t = 9.
        const float a = 0.65f * font.getAscent();
        const float t = juce::jmin (R, (float) (int) a);
        const float x = textX + R - t - 5.0f;
        R -= t;
        const float c = (float) y0 + 1.0f + H * 0.5f;
        juce::Path arrow;
        arrow.addTriangle (x, c - a * 0.5f, x, c + a * 0.5f, x + 0.6f * a, c);
        g.fillPath (arrow);
    }

    // Text starts 7 pixels after the icon column and leaves 9 pixels at the right; jmin keeps the
    // width from going negative.
    const auto textArea = juce::Rectangle<float> (textX + 7.0f, (float) y0, R - juce::jmin (R, 9.0f), H);
    g.drawFittedText (text, textArea.toNearestInt(), juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut text is drawn at three-quarters height, right-aligned in the same area as
        // the label.
        g.setFont (font.withHeight (font.getHeight() * 0.75f).withHorizontalScale (1.0f));
        g.drawText (shortcutKeyText, textArea, juce::Justification::centredRight, true);
    }
}

void VellumLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                    const juce::String& sectionName)
{
    g.setFont (boldFont (16.0f));
    g.setColour (findColour (juce::PopupMenu::headerTextColourId));
    // The header sits bottom-left within the top 80% of its area, indented 12 pixels.
    g.drawFittedText (sectionName, area.getX() + 12, area.getY(), area.getWidth() - 16,
                      (int) ((float) area.getHeight() * 0.8f), juce::Justification::bottomLeft, 1);
}

// Scroll arrows are not drawn.
void VellumLookAndFeel::drawPopupMenuUpDownArrow (juce::Graphics&, int, int, bool) {}

int VellumLookAndFeel::getDefaultMenuBarHeight()
{
    return 24;
}

juce::Component* VellumLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // A menu opens inside its target's parent when the target has one; otherwise the options' own
    // parent is used.
    if (auto* target = options.getTargetComponent())
        if (auto* parent = target->getParentComponent())
            return parent;
    return options.getParentComponent();
}

int VellumLookAndFeel::getPopupMenuBorderSize()
{
    return 2;
}

// --- combo box -----------------------------------------------------------------------------------

void VellumLookAndFeel::drawComboBox (juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&) {}

void VellumLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // drawComboBox draws nothing, so this label is all that shows of the box.
    label.setBounds (1, 1, box.getWidth(), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.repaint();
}

juce::PopupMenu::Options VellumLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // A single column at least as wide as the box, with items as tall as its label.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (label.getHeight());
}

// --- buttons -------------------------------------------------------------------------------------

void VellumLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                              bool isHighlighted, bool isDown)
{
    // Enabled buttons fill at 0.9 alpha and disabled ones at 0.5; highlighting darkens the fill.
    auto base = backgroundColour.withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);
    auto outline = findColour (juce::TextButton::textColourOffId);
    if (isHighlighted)
        base = base.darker (0.15f);

    const int w = button.getWidth(), h = button.getHeight();
    // Buttons of one pixel or less in either direction draw nothing.
    if (w - 1 <= 0 || h - 1 <= 0)
        return;

    const bool left = button.isConnectedOnLeft(), right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop(), bottom = button.isConnectedOnBottom();

    juce::Path path;
    // Corners are square on connected sides: a button connected on the left rounds only its
    // top-right and bottom-right corners. The half-pixel offset keeps the one-pixel stroke on
    // whole pixels.
    path.addRoundedRectangle (0.5f, 0.5f, (float) w - 1.0f, (float) h - 1.0f, 3.0f, 3.0f,
                              ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));
    g.setColour (base);
    g.fillPath (path);

    // The outline takes the off-state text colour and darkens while the button is pressed.
    if (isDown)
        outline = outline.darker (0.2f);
    g.setColour (outline);
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

void VellumLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    // The on-state text colour is used whatever the toggle state, halved in alpha when disabled.
    g.setColour (button.findColour (juce::TextButton::textColourOnId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    const int w = button.getWidth(), h = button.getHeight();
    const int yIndent = juce::jmin (4, juce::roundToInt ((float) h * 0.5f));
    // For a 100x30 button with a 16-pixel font: yIndent = min(4, 15) = 4 and indent = min(16, 30/8
    // + 2 = 5) = 5, so the text box is 90x22 at (5, 4).
    const int indent = juce::jmin (juce::roundToInt (font.getHeight()), juce::jmin (w, h) / 8 + 2);
    g.drawText (button.getButtonText(), indent, yIndent, w - 2 * indent, h - 2 * yIndent,
                juce::Justification::centred, true);
}

void VellumLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown)
{
    if (button.hasKeyboardFocus (true))
    {
        // The focus outline borrows the text editor's focused-outline colour.
        g.setColour (button.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, button.getWidth(), button.getHeight());
    }

    const float h = (float) button.getHeight();
    // The font size is capped at 14 and the tick is 1.1 times that: a 20-pixel button gives a
    // 15.4-pixel tick placed at y = 2.3.
    const float fontSize = juce::jmin (h * 0.75f, 14.0f);
    const float tick = fontSize * 1.1f;
    drawTickBox (g, button, 4.0f, (h - tick) * 0.5f, tick, tick, button.getToggleState(), button.isEnabled(),
                 isHighlighted, isDown);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));
    g.setFont (regularFont (16.0f));
    if (! button.isEnabled())
        g.setOpacity (0.5f);

    // The label starts after the tick and may wrap onto up to 10 lines.
    const int tickW = (int) tick;
    g.drawFittedText (button.getButtonText(), tickW + 5, 0, button.getWidth() - tickW - 7, button.getHeight(),
                      juce::Justification::centredLeft, 10);
}

void VellumLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                     bool ticked, bool, bool, bool)
{
    const float box = 0.7f * w;
    // The square is 70% of w, shifted 2 pixels left and centred vertically; with w = 15.4 it is
    // 10.78 wide.
    const juce::Rectangle<float> square (x - 2.0f, y + 0.5f + (h - box) * 0.5f, box, box);
    g.setColour (findColour (juce::ToggleButton::textColourId));
    g.drawRect (square, 1.0f);

    if (ticked)
    {
        g.setColour (findColour (juce::ToggleButton::tickColourId));
        const float d = juce::jmax (box - 6.0f, 0.0f);
        // The dot is inset 3 pixels with a diameter of box minus 6, which centres it in the
        // square.
        g.fillEllipse (square.getX() + 3.0f, square.getY() + 3.0f, d, d);
    }
}

// --- window corner and frame ---------------------------------------------------------------------

void VellumLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool)
{
    // The SVG is parsed on every paint; if parsing fails, nothing is drawn.
    auto corner = juce::Drawable::createFromImageData (BinaryData::corner_svg, (size_t) BinaryData::corner_svgSize);
    if (corner == nullptr)
        return;

    // The drawable is fitted to the area inset by 2 pixels only when that area is positive.
    if (w - 4 > 0 && h - 4 > 0)
        corner->setTransformToFit (juce::Rectangle<float> (2.0f, 2.0f, (float) (w - 4), (float) (h - 4)),
                                   juce::RectanglePlacement::stretchToFit);

    // Black parts of the drawing are recoloured, at 30% alpha unless the mouse is over the
    // resizer.
    corner->replaceColour (juce::Colours::black, isMouseOver ? cornerOver : cornerOver.withAlpha (0.3f));
    corner->draw (g, 1.0f);
}

// No frame is drawn.
void VellumLookAndFeel::drawResizableFrame (juce::Graphics&, int, int, const juce::BorderSize<int>&) {}

// --- tooltips ------------------------------------------------------------------------------------

juce::TextLayout VellumLookAndFeel::layoutTooltipText (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.append (text, getPopupMenuFont(), colour);

    juce::TextLayout layout;
    // Lines are balanced in length within a 400-pixel width.
    layout.createLayoutWithBalancedLineLengths (s, 400.0f);
    return layout;
}

juce::Rectangle<int> VellumLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                          juce::Rectangle<int> parentArea)
{
    // The colour has no effect on the size, so a fixed one is used here.
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    // 18 and 9 pixels of padding, truncated to whole pixels.
    const int w = (int) (layout.getWidth() + 18.0f);
    const int h = (int) (layout.getHeight() + 9.0f);

    const int centreX = parentArea.getX() + parentArea.getWidth() / 2;
    const int centreY = parentArea.getY() + parentArea.getHeight() / 2;
    // The tooltip goes on the side away from the parent area's centre: in a 1000-wide area, a
    // pointer at x = 800 with w = 118 gives x = 670; left of centre it sits 24 pixels to the right
    // of the pointer. The result is then kept within the parent area.
    const int x = screenPos.x > centreX ? screenPos.x - w - 12 : screenPos.x + 24;
    const int y = screenPos.y > centreY ? screenPos.y - h - 6 : screenPos.y + 6;
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void VellumLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const auto area = juce::Rectangle<int> (width, height).toFloat();
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (area, 3.0f);

    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // The outline sits on half pixels so its one-pixel stroke stays inside the bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax ((float) width - 1.0f, 0.0f), juce::jmax ((float) height - 1.0f, 0.0f),
                            3.0f, 1.0f);

    // Uses the same layout as getTooltipBounds, so the text fits the computed size.
    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId)).draw (g, area);
}
} // namespace vellum
