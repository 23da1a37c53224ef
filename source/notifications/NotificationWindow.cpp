/*
 * Shows the notices as a panel on a dimmed overlay, with the list inside a viewport placed from an
 * anchor point; showPanel() sizes both for the row count and fades in. showNotifications() refills
 * the list from the settings switch and the feed's records, then clears the badge and the unread
 * count.
 */
#include "NotificationWindow.h"

#include "PluginNotifications.h"
#include "ScrambledText.h"
#include "VellumTopNotificationAmount.h"
#include "processor/ProductIdentity.h"

namespace vellum
{
namespace
{
constexpr int scrollBarThickness = 12;

const juce::Colour overlayColour (0x73000000);
const juce::Colour panelColour (0xf2d2d2d2);
const juce::Colour panelOutlineColour (0x73969696);
constexpr float panelCornerSize = 7.0f;

// The two fixed notices: title, text, link "#" (none) and kind (which picks the icon).
struct FixedNotice
{
    juce::String title, text, kind;
};

FixedNotice switchedOffNotice()
{
    static constexpr ScrambledText title ("Notifications Disabled");
    static constexpr ScrambledText text ("Turn them on in the Options menu to see any new versions.");
    // Matches the list's face keyword, so this notice shows the face icon.
    static constexpr ScrambledText kind ("silent");
    return { title.decode(), text.decode(), kind.decode() };
}

FixedNotice nothingNewNotice()
{
    static constexpr ScrambledText title ("All Caught Up");
    static constexpr ScrambledText text ("There are no new notifications for you right now.");
    // Matches neither of the list's keywords, so this notice gets the newspaper icon.
    static constexpr ScrambledText kind ("nonews");
    return { title.decode(), text.decode(), kind.decode() };
}
} // namespace

NotificationWindow::NotificationWindow()
{
    viewport.setName ({});
    viewport.setScrollBarThickness (scrollBarThickness);
    setAlwaysOnTop (true);
}

NotificationWindow::~NotificationWindow()
{
    // Members are destroyed in reverse order, so the list goes before the viewport; detaching it
    // first leaves the viewport no pointer to it.
    viewport.setViewedComponent (nullptr, false);
}

void NotificationWindow::setAnchor (int x, int y)
{
    anchorX = x;
    anchorY = y;
    resized();
}

void NotificationWindow::resized()
{
    // The panel hangs left of and 24 px below the anchor: an anchor at (600, 40) puts its top-left
    // corner at (300, 64).
    panelX = anchorX - panelWidth;
    panelY = anchorY + 24;

    addAndMakeVisible (viewport);
    viewport.setBounds (panelX + 4, panelY + 4, panelWidth - 6, panelHeight - 8);
    viewport.setScrollBarThickness (scrollBarThickness);

    // The list is 282 px wide inside the 294 px viewport, leaving exactly the 12 px scroll bar's
    // width.
    list.setBounds (panelX + 6, panelY + 6, panelWidth - 18, NotificationList::rowHeight * list.getNumEntries());

    // The first call attaches the list; later calls only scroll it back to the top.
    if (viewport.getViewedComponent() != &list)
        viewport.setViewedComponent (&list, false);
    else
        viewport.setViewPosition (0, 0);
}

void NotificationWindow::clearEntries()
{
    list.clearEntries();
}

void NotificationWindow::addEntry (const juce::String& title, const juce::String& text,
                                   const juce::String& link, const juce::String& kind)
{
    list.addEntry (title, text, link, kind);
}

void NotificationWindow::showPanel()
{
    const auto rows = list.getNumEntries();

    // With two rows or fewer, the painted panel is 10 px narrower. One row or none gets a 66 px
    // panel and more rows get 130 px, and scroll bars appear only beyond two rows.
    panelWidthAdjust = rows <= 2 ? -10 : 0;
    panelHeight = rows < 2 ? 66 : 130;

    const bool scrolls = rows > 2;
    viewport.setScrollBarsShown (scrolls, false, scrolls, false);

    resized();
    repaint();
    animator.fadeIn (this, fadeMs);
    clickCount = 0;
    clicksToClose = 1;
}

// With clicksToClose at 1, as showPanel sets it, the first click on the overlay closes it unless
// the overlay is still fully transparent.
void NotificationWindow::mouseDown (const juce::MouseEvent&)
{
    // Only clicks on the overlay itself land here; the list's rows take their own.
    if (++clickCount < clicksToClose || getAlpha() <= 0.0f)
        return;

    // The animator fades a proxy image, while setVisible below hides the real overlay at once.
    if (isShowing())
        animator.animateComponent (this, getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);

    setVisible (false);
}

void NotificationWindow::paint (juce::Graphics& g)
{
    g.fillAll (overlayColour);

    // The half-pixel offset puts the 1 px outline on whole pixels.
    const juce::Rectangle<float> panel ((float) panelX + 0.5f, (float) panelY + 0.5f,
                                        (float) (panelWidth + panelWidthAdjust - 1), (float) (panelHeight - 1));
    g.setColour (panelColour);
    g.fillRoundedRectangle (panel, panelCornerSize);
    g.setColour (panelOutlineColour);
    g.drawRoundedRectangle (panel, panelCornerSize, 1.0f);
}

void showNotifications (NotificationWindow& window, VellumTopNotificationAmount& badge,
                        PluginNotifications& notifications, ProductIdentity& windowSettings)
{
    window.clearEntries();

    windowSettings.loadGlobalSettings();

    if (! windowSettings.getGlobalBool ("MW-pn1", true))
    {
        const auto notice = switchedOffNotice();
        window.addEntry (notice.title, notice.text, "#", notice.kind);
        window.showPanel();
        return;
    }

    const auto records = notifications.getRecords(); // a copy, taken under the feed's lock

    for (const auto& r : records)
        window.addEntry (r.title, r.text, r.link, r.kind);

    if (records.isEmpty())
    {
        const auto notice = nothingNewNotice();
        window.addEntry (notice.title, notice.text, "#", notice.kind);
    }

    window.showPanel();

    badge.count = 0;
    badge.repaint();
    notifications.resetUnreadCount();
}
} // namespace vellum
