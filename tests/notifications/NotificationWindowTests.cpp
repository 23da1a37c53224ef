// The notification window and the badge, drawn into images: panel geometry by row count, the
// scroll bar, rows and their links, the outside click, and what the Notifications button does
// with the feed's records, the switch and the badge.
#include "FeedTestSupport.h"

#include "notifications/NotificationWindow.h"
#include "notifications/PluginNotifications.h"
#include "notifications/VellumTopNotificationAmount.h"
#include "processor/ProductIdentity.h"
#include "vellum/VellumLookAndFeel.h"

#include <gtest/gtest.h>

using namespace vellum;
using namespace feedtest;

namespace
{
// Calls mouseDown directly with a made-up single-click event at a local position. The desktop's
// event dispatch is bypassed, so the window does not need to be on screen.
void pressMouse (juce::Component& target, juce::Point<float> at)
{
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), at, {},
                              juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                              &target, &target, now, at, now, 1, false);
    target.mouseDown (e);
}

// Renders c and its children into an image at scale 1 and reads one pixel, so x and y are local to
// c.
juce::Colour pixel (juce::Component& c, int x, int y)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f).getPixelAt (x, y);
}

// The plug-in window as far as the overlay sees it: 900 x 445, anchor below the Notifications button.
struct WindowFixture
{
    // The window starts hidden until showPanel. The link opener only records each URL's text, so
    // the tests can see which rows would open a link.
    WindowFixture()
    {
        window.setLookAndFeel (&lookAndFeel);
        window.setBounds (0, 0, 900, 445);
        window.setVisible (false);
        window.setAnchor (793, 16);
        window.setLinkOpener ([this] (const juce::URL& u) { opened.add (u.toString (false)); });
    }

    // Detaches the look-and-feel in the destructor body, before any member is destroyed.
    ~WindowFixture() { window.setLookAndFeel (nullptr); }

    // Every row gets "#" as its link, which the links test shows opens nothing. Cancelling the
    // animations leaves the window in its final shown state before any pixel is read.
    void showRows (int rows)
    {
        window.clearEntries();
        for (int i = 0; i < rows; ++i)
            window.addEntry ("Title " + juce::String (i), "Text", "#", "kind");
        window.showPanel();
        window.animator.cancelAllAnimations (true); // the 35 ms fade, finished at once
    }

    VellumLookAndFeel lookAndFeel;
    NotificationWindow window;
    juce::StringArray opened;
};

class NotificationWindowTest : public testing::Test
{
protected:
    void SetUp() override { testenv::resetSettingsRoot(); }
    void TearDown() override { testenv::resetSettingsRoot(); }
};
} // namespace

TEST_F (NotificationWindowTest, PanelFollowsTheNumberOfRows)
{
    // Each case lists the row count, the expected panel height, the drawn width, and whether the
    // vertical scroll bar shows.
    struct Case
    {
        int rows, height, drawnWidth;
        bool scrollBar;
    };

    WindowFixture f;
    const juce::Colour overlay (0x73000000);

    // Rows stay 64 px high at every count. The panel is 66 px for one row and 130 px from two rows
    // up; the drawn width goes from 289 to 299 once the scroll bar appears.
    for (const auto c : { Case { 1, 66, 289, false }, Case { 2, 130, 289, false }, Case { 3, 130, 299, true },
                          Case { 5, 130, 299, true } })
    {
        SCOPED_TRACE (c.rows);
        f.showRows (c.rows);

        EXPECT_TRUE (f.window.isVisible());
        // The panel's top-left corner stays at (493, 40) whatever the row count, with the
        // fixture's anchor at (793, 16).
        EXPECT_EQ (juce::Point<int> (f.window.panelX, f.window.panelY), juce::Point<int> (493, 40));
        EXPECT_EQ (f.window.panelHeight, c.height);
        // The drawn width is panelWidth plus panelWidthAdjust minus one.
        EXPECT_EQ (f.window.panelWidth + f.window.panelWidthAdjust - 1, c.drawnWidth);
        // The viewport is inset 4 px from the panel on every side except the right, so its height
        // is the panel's height minus 8.
        EXPECT_EQ (f.window.viewport.getBounds(), juce::Rectangle<int> (497, 44, 294, c.height - 8));
        EXPECT_EQ (f.window.viewport.getVerticalScrollBar().isVisible(), c.scrollBar);
        EXPECT_FALSE (f.window.viewport.getHorizontalScrollBar().isVisible());
        EXPECT_EQ (f.window.list.getBounds(), juce::Rectangle<int> (0, 0, 282, 64 * c.rows));

        for (int i = 0; i < c.rows; ++i)
        {
            EXPECT_EQ (f.window.list.getEntry (i)->getBounds(), juce::Rectangle<int> (0, 64 * i, 282, 64));
            // Only the last row has isLast set.
            EXPECT_EQ (f.window.list.getEntry (i)->isLast, i == c.rows - 1) << "separator below every row but the last";
        }

        // The overlay dims the window; the panel's right edge moves with the width adjustment.
        EXPECT_EQ (pixel (f.window, 10, 10), overlay);
        // At (786, 60) the 289-wide panel has already ended, so the overlay shows there; the
        // 299-wide panel covers that pixel.
        EXPECT_EQ (pixel (f.window, 786, 60) == overlay, c.drawnWidth == 289);
    }
}

TEST_F (NotificationWindowTest, OneClickOnTheOverlayClosesIt)
{
    WindowFixture f;
    f.showRows (1);
    ASSERT_TRUE (f.window.isVisible());

    // (100, 300) lies outside the panel, which starts at (493, 40), so one press on the dimmed
    // area hides the window.
    pressMouse (f.window, { 100.0f, 300.0f });
    EXPECT_FALSE (f.window.isVisible());

    f.showRows (2);
    EXPECT_TRUE (f.window.isVisible()) << "showing it again counts clicks afresh";
    // The second showPanel starts clickCount again at 0.
    EXPECT_EQ (f.window.clickCount, 0);
}

TEST_F (NotificationWindowTest, RowsOpenOnlyRealLinks)
{
    WindowFixture f;
    f.window.clearEntries();
    f.window.addEntry ("Linked", "Text", "https://www.morrowtone.com/account", "update");
    f.window.addEntry ("Hash", "Text", "#", "silent");
    f.window.addEntry ("None", "Text", "", "other");
    f.window.showPanel();

    // Each row is pressed at (100, 20), inside its 64 px height. Only the row with a real address
    // reaches the opener; "#" and an empty link do nothing.
    for (int i = 0; i < 3; ++i)
        pressMouse (*f.window.list.getEntry (i), { 100.0f, 20.0f });

    EXPECT_EQ (f.opened, juce::StringArray ("https://www.morrowtone.com/account"));
    EXPECT_TRUE (f.window.isVisible()) << "opening a link leaves the overlay open";

    // Only a row with a real link gets the pointing-hand cursor.
    EXPECT_EQ (f.window.list.getEntry (0)->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (f.window.list.getEntry (1)->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    EXPECT_EQ (f.window.list.getEntry (2)->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));

    // Every row gets an icon, whatever its kind.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE (f.window.list.getEntry (i)->icon, nullptr);
}

TEST_F (NotificationWindowTest, HoveredRowIsHighlighted)
{
    WindowFixture f;
    f.showRows (1);
    auto& row = *f.window.list.getEntry (0);

    // (10, 40) lies inside the single row. Unhovered, the row draws nothing there.
    const auto cold = row.createComponentSnapshot (row.getLocalBounds(), true, 1.0f).getPixelAt (10, 40);
    row.hovered = true;
    const auto hot = row.createComponentSnapshot (row.getLocalBounds(), true, 1.0f).getPixelAt (10, 40);

    // The look-and-feel's menu highlight 0xffd2d2d2, brightened by 0.08 and at alpha 0xf2, drawn the
    // same way into an image of the same kind.
    juce::Image expected (juce::Image::ARGB, 1, 1, true);
    juce::Graphics (expected).fillAll (juce::Colour (0xf2d5d5d5));

    EXPECT_EQ (cold.getAlpha(), 0);
    EXPECT_EQ (hot, expected.getPixelAt (0, 0));
}

TEST_F (NotificationWindowTest, BadgeDrawsOnlyAboveZero)
{
    VellumTopNotificationAmount badge;
    // Clicks must not be intercepted, so a press on the badge reaches whatever lies beneath it.
    badge.setBounds (786, 10, 11, 16);
    bool takesClicks = true, childrenTakeClicks = true;
    badge.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks);

    // A count of -1 or 0 must leave every pixel of the 11 x 16 image transparent.
    for (const auto count : { -1, 0 })
    {
        badge.count = count;
        const auto image = badge.createComponentSnapshot (badge.getLocalBounds(), true, 1.0f);

        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 11; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "count " << count << " at " << x << "," << y;
    }

    badge.count = 1;
    // With count 1, the pixel at (2, 13) has the badge colour.
    EXPECT_EQ (pixel (badge, 2, 13), juce::Colour (0xffe74f47));
    EXPECT_EQ (pixel (badge, 0, 0).getAlpha(), 0) << "a one-pixel margin stays clear";
}

TEST_F (NotificationWindowTest, ShowNotificationsListsRecordsAndClearsTheBadge)
{
    switchNotifications (true);
    // Cache version 1.6.3 with a kind that includes notify gives one unread record.
    writeCache (notice ("1.6.3", "update notify"));

    PluginNotifications feed ("Grainfold");
    feed.parseNotificationCache();
    ASSERT_EQ (feed.getUnreadCount(), 1);

    WindowFixture f;
    VellumTopNotificationAmount badge;
    badge.count = feed.getUnreadCount();
    ProductIdentity windowSettings ("Grainfold", "Morrowtone");

    // showNotifications fills the window from the feed's records, shows it, and zeroes both the
    // badge and the feed's unread count.
    showNotifications (f.window, badge, feed, windowSettings);

    ASSERT_EQ (f.window.list.getNumEntries(), 1);
    const auto& row = *f.window.list.getEntry (0);
    // The row's text is the title, a newline, then the body. The first attribute run, the title,
    // is bold and the second is not.
    EXPECT_TRUE (row.content.getText().startsWith ("New Version Available: v.1.6.3\n"));
    EXPECT_TRUE (row.content.getAttribute (0).font.isBold());
    EXPECT_FALSE (row.content.getAttribute (1).font.isBold());
    EXPECT_TRUE (row.hasLink());
    EXPECT_TRUE (f.window.isVisible());
    EXPECT_EQ (badge.count, 0);
    EXPECT_EQ (feed.getUnreadCount(), 0);
}

TEST_F (NotificationWindowTest, ShowNotificationsWithoutRecordsOrSwitchedOff)
{
    PluginNotifications feed ("Grainfold");
    ProductIdentity windowSettings ("Grainfold", "Morrowtone");
    WindowFixture f;
    VellumTopNotificationAmount badge;

    // On, nothing parsed: the fixed "no notifications" notice, without a link.
    switchNotifications (true);
    // The badge starts at 1 so the test can show that showNotifications clears it even when there
    // are no records.
    badge.count = 1;
    showNotifications (f.window, badge, feed, windowSettings);
    ASSERT_EQ (f.window.list.getNumEntries(), 1);
    // The text is kept only to compare with the switched-off notice below, so the test fixes
    // neither wording.
    const auto nothingNew = f.window.list.getEntry (0)->content.getText();
    EXPECT_FALSE (f.window.list.getEntry (0)->hasLink());
    EXPECT_EQ (badge.count, 0);

    // Off: the fixed "switched off" notice; the badge and the unread count stay.
    writeCache (notice ("1.6.3", "notify"));
    feed.parseNotificationCache();
    ASSERT_EQ (feed.getUnreadCount(), 1);
    // Switching off after the parse leaves the parsed record in the feed. The window then shows
    // its fixed notice instead, and both counts stay as they were.
    switchNotifications (false);
    badge.count = 1;

    showNotifications (f.window, badge, feed, windowSettings);
    ASSERT_EQ (f.window.list.getNumEntries(), 1);
    EXPECT_NE (f.window.list.getEntry (0)->content.getText(), nothingNew);
    EXPECT_FALSE (f.window.list.getEntry (0)->hasLink());
    EXPECT_TRUE (f.window.isVisible());
    EXPECT_EQ (badge.count, 1);
    EXPECT_EQ (feed.getUnreadCount(), 1);
}
