/*
 * Loads the padlock artwork from the embedded binary data, recolours the lock menu's icons, places
 * the padlock icon over a control, and builds and decodes the lock menu. The ids addMenuItems puts
 * in the menu are the results messageFor turns into action messages.
 */
#include "ParameterLock.h"

#include <BinaryData.h>

namespace vellum::ParameterLock
{
namespace
{
constexpr int iconInset = 2;
constexpr int iconSize = 13;

std::unique_ptr<juce::Drawable> icon (const char* svg, int size, juce::Colour colour)
{
    // A failed parse gives null, which is passed on uncoloured; only pure black in the drawing
    // takes the new colour.
    auto drawable = juce::Drawable::createFromImageData (svg, (size_t) size);
    if (drawable != nullptr)
        drawable->replaceColour (juce::Colours::black, colour);
    return drawable;
}
} // namespace

juce::Image padlockImage()
{
    return juce::ImageCache::getFromMemory (BinaryData::lock_png, BinaryData::lock_pngSize);
}

std::unique_ptr<juce::Drawable> lockedIcon (juce::Colour colour)
{
    return icon (BinaryData::locksolid_svg, BinaryData::locksolid_svgSize, colour);
}

std::unique_ptr<juce::Drawable> unlockedIcon (juce::Colour colour)
{
    return icon (BinaryData::unlocksolid_svg, BinaryData::unlocksolid_svgSize, colour);
}

void placeIcon (juce::ImageComponent& icon, const juce::Image& image, juce::Component& control)
{
    // With a parent the icon is the control's sibling, so its bounds are the control's position
    // plus the inset: a control at (40, 60) gets the icon at (42, 62).
    if (auto* parent = control.getParentComponent())
    {
        parent->addChildComponent (icon);
        icon.setBounds (control.getX() + iconInset, control.getY() + iconInset, iconSize, iconSize);
    }
    else
    {
        control.addChildComponent (icon);
        icon.setBounds (iconInset, iconInset, iconSize, iconSize);
    }

    // The image is shrunk to fit the 13 x 13 box, centred, and never enlarged past its own size.
    icon.setImage (image, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize);
    icon.setInterceptsMouseClicks (false, false);
}

void addMenuItems (juce::PopupMenu& menu, bool isLocked, juce::Colour iconColour)
{
    if (isLocked)
        menu.addItem (unlockItem, "Unlock", true, false, unlockedIcon (iconColour));
    else
        menu.addItem (lockItem, "Lock", true, false, lockedIcon (iconColour));

    menu.addSeparator();
    menu.addItem (lockAllItem, "Lock All");
    menu.addItem (unlockAllItem, "Unlock All");
}

const char* messageFor (int result)
{
    switch (result)
    {
        // Lock and Unlock send the same message; 0 from a dismissed menu, like any id not listed
        // here, gives nullptr.
        case lockItem:
        case unlockItem:    return updateMessage;
        case lockAllItem:   return lockAllMessage;
        case unlockAllItem: return unlockAllMessage;
        default:            return nullptr;
    }
}
} // namespace vellum::ParameterLock
