/*
 * Builds one clickable row per notice and stacks the rows in a list that grows by one row height
 * per entry. A row shows its title and text as an attributed string with an icon picked from the
 * notice's kind, and opens its link on a click through the list's opener. When a row is added, the
 * previous last row is told to draw its divider.
 */
#include "NotificationList.h"

#include "ScrambledText.h"

#include <BinaryData.h>

namespace vellum
{
namespace
{
// Keywords in a notice's kind that choose its icon; the server uses the same words.
constexpr ScrambledText downloadKeyword ("update");
constexpr ScrambledText faceKeyword ("silent");

const juce::Colour inkColour (0xff202020);
constexpr float fontHeight = 14.0f;
constexpr int cornerSize = 7;

// The download keyword is tested first, so a kind holding both keywords gets the download icon; a
// kind with neither gets the newspaper icon.
std::unique_ptr<juce::Drawable> iconFor (const juce::String& kind)
{
    if (kind.contains (downloadKeyword.decode()))
        return juce::Drawable::createFromImageData (BinaryData::download_svg, BinaryData::download_svgSize);

    if (kind.contains (faceKeyword.decode()))
        return juce::Drawable::createFromImageData (BinaryData::mehblank_svg, BinaryData::mehblank_svgSize);

    return juce::Drawable::createFromImageData (BinaryData::newspaper_svg, BinaryData::newspaper_svgSize);
}
} // namespace

// -- a row ----------------------------------------------------------------------------------------

NotificationList::NotificationEntry::NotificationEntry (LinkOpener opener) : openLink (std::move (opener)) {}

void NotificationList::NotificationEntry::setContent (const juce::String& title, const juce::String& text,
                                                      const juce::String& newLink, const juce::String& kind)
{
    const auto sans = juce::Font::getDefaultSansSerifFontName();

    content = {};
    content.append (title + "\n", juce::Font (sans, fontHeight, juce::Font::bold), inkColour);
    content.append (text + "\n", juce::Font (sans, fontHeight, juce::Font::plain), inkColour);
    content.setColour (inkColour);
    content.setJustification (juce::Justification::left);
    content.setWordWrap (juce::AttributedString::byWord);

    link = newLink;
    // "#" counts as no link, so such a row keeps the normal cursor and ignores clicks.
    setMouseCursor (hasLink() ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);

    // The old icon is detached before the pointer is replaced, which deletes it.
    if (icon != nullptr)
        removeChildComponent (icon.get());

    icon = iconFor (kind);

    if (icon != nullptr)
    {
        addAndMakeVisible (*icon);
        // The icon passes clicks through, so a click on it still reaches the row's mouseDown.
        icon->setInterceptsMouseClicks (false, false);
        // Fitted into the 15 px square at (5, 5), left of the text, which paint() starts at x 26.
        icon->setTransformToFit ({ 5.0f, 5.0f, 15.0f, 15.0f }, juce::RectanglePlacement::centred);
        icon->replaceColour (juce::Colours::black, inkColour);
    }

    repaint();
}

void NotificationList::NotificationEntry::mouseEnter (const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void NotificationList::NotificationEntry::mouseExit (const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void NotificationList::NotificationEntry::mouseDown (const juce::MouseEvent&)
{
    // Links are the program's own fixed addresses, never text from the server.
    if (hasLink() && openLink != nullptr)
        openLink (juce::URL (link));
}

void NotificationList::NotificationEntry::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    if (hovered)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId).brighter (0.08f).withAlpha ((juce::uint8) 0xf2));
        // The highlight stops 6 px above the bottom, leaving the gap in which the divider is drawn
        // at height minus 3.
        g.fillRoundedRectangle (0.0f, 0.0f, w, h - 6.0f, (float) cornerSize);
    }

    content.draw (g, { 26.0f, 4.0f, w - 30.0f, h - 6.0f });

    if (! isLast)
    {
        g.setColour (inkColour);
        g.drawHorizontalLine (getHeight() - 3, 0.0f, w);
    }
}

// -- the list -------------------------------------------------------------------------------------

NotificationList::NotificationList()
    : openLink ([] (const juce::URL& address) { address.launchInDefaultBrowser(); })
{
}

void NotificationList::addEntry (const juce::String& title, const juce::String& text,
                                 const juce::String& link, const juce::String& kind)
{
    // The row's opener looks up the list's opener at click time, so setLinkOpener also reaches
    // rows added before it.
    auto* entry = entries.add (new NotificationEntry ([this] (const juce::URL& u) { if (openLink) openLink (u); }));
    addAndMakeVisible (entry);

    const auto n = entries.size();
    // Row n sits at rowHeight * (n - 1): the third row starts at y 128, and the list becomes 192
    // px high.
    entry->setBounds (0, rowHeight * (n - 1), getWidth(), rowHeight);
    entry->setContent (title, text, link, kind);
    setBounds (0, 0, getWidth(), rowHeight * n);

    if (n > 1)
    {
        entries[n - 2]->isLast = false;
        entries[n - 2]->repaint();
    }
}

void NotificationList::clearEntries()
{
    entries.clear();
}
} // namespace vellum
