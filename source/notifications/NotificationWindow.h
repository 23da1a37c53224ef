// The notification overlay: a dimmed layer over the whole plug-in window with a rounded panel below
// the Notifications button that lists the notices. It fades in when shown; a click beside the
// list fades it out.
#pragma once

#include "NotificationList.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct ProductIdentity;

namespace vellum
{
class PluginNotifications;
class VellumTopNotificationAmount;

class NotificationWindow : public juce::Component
{
public:
    NotificationWindow();
    ~NotificationWindow() override;

    /** The panel's top-right reference point (the panel hangs below it). */
    void setAnchor (int x, int y);

    void clearEntries();
    void addEntry (const juce::String& title, const juce::String& text,
                   const juce::String& link, const juce::String& kind);

    /** Sizes the panel for the rows it holds and fades the overlay in. */
    void showPanel();

    /** Opens a row's link; the default asks the system browser. */
    void setLinkOpener (NotificationList::LinkOpener opener) { list.setLinkOpener (std::move (opener)); }

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int fadeMs = 35;

    juce::ComponentAnimator animator;
    juce::Viewport viewport;
    NotificationList list;
    int panelWidth = 300;
    int panelHeight = 72;
    int panelWidthAdjust = 0;
    int panelX = 1, panelY = 1;
    int clickCount = 0;
    int clicksToClose = 1;
    int anchorX = 0, anchorY = 0;
};

/** The Notifications button's action: fills the window with the processor's notices (or with a
    fixed notice), fades it in and clears the badge and the unread count. With notifications
    switched off it shows only that notice and leaves the badge and the count as they are.
    windowSettings is the plug-in window's own settings store. */
void showNotifications (NotificationWindow& window, VellumTopNotificationAmount& badge,
                        PluginNotifications& notifications, ProductIdentity& windowSettings);
} // namespace vellum
