// What knobs and buttons share for the parameter lock: the padlock artwork, the padlock icon's
// placement, the lock menu's items and the messages that report a choice to action listeners.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace vellum::ParameterLock
{
/** Menu results of the lock items. */
enum MenuItem { lockItem = 1, unlockItem = 2, lockAllItem = 3, unlockAllItem = 4 };

inline constexpr const char* updateMessage    = "LockParameterUpdate";
inline constexpr const char* lockAllMessage   = "LockParameterAll";
inline constexpr const char* unlockAllMessage = "unLockParameterAll";

/** The 64 x 64 closed padlock with alpha ("lock_png"). */
juce::Image padlockImage();

/** The lock menu's icons ("locksolid_svg", "unlocksolid_svg"), black recoloured to `colour`. */
std::unique_ptr<juce::Drawable> lockedIcon (juce::Colour colour);
std::unique_ptr<juce::Drawable> unlockedIcon (juce::Colour colour);

/** Puts the 13 x 13 padlock 2 pixels inside the control's top-left corner: in the control's
    parent, or in the control itself while it has none. It takes no clicks; hidden until shown. */
void placeIcon (juce::ImageComponent& icon, const juce::Image& image, juce::Component& control);

/** "Lock" or "Unlock" with its icon, a separator, "Lock All", "Unlock All". */
void addMenuItems (juce::PopupMenu& menu, bool isLocked, juce::Colour iconColour);

/** The message a lock menu result sends, or nullptr. */
const char* messageFor (int result);

/** Shows a control's context menu at the mouse; a choice reaches `control.menuItemChosen`, and
    is dropped when the menu is dismissed or the control no longer exists. */
template <typename Control>
void showMenuAtMouse (juce::PopupMenu& menu, Control& control)
{
    constexpr int itemHeight = 24;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&control)
                                                  .withMousePosition()
                                                  .withStandardItemHeight (itemHeight),
                        juce::ModalCallbackFunction::forComponent (
                            +[] (int result, Control* chosenOn)
                            {
                                if (result != 0 && chosenOn != nullptr)
                                    chosenOn->menuItemChosen (result);
                            },
                            &control));
}
} // namespace vellum::ParameterLock
