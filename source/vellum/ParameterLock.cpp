#include "ParameterLock.h"

namespace vellum::ParameterLock
{
namespace
{
// A padlock in a 448 x 512 box: a shackle above a rounded body; `open` lifts the shackle's right leg.
juce::Path padlockPath (bool open)
{
    juce::Path p;
    p.addRoundedRectangle (0.0f, 224.0f, 448.0f, 288.0f, 48.0f);

    juce::Path shackle;
    shackle.startNewSubPath (80.0f, 224.0f);
    shackle.lineTo (80.0f, 144.0f);
    shackle.addCentredArc (224.0f, 144.0f, 144.0f, 144.0f, 0.0f,
                           -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi);
    shackle.lineTo (368.0f, open ? 160.0f : 224.0f);

    juce::PathStrokeType (48.0f).createStrokedPath (shackle, shackle);
    p.addPath (shackle);
    return p;
}

std::unique_ptr<juce::Drawable> icon (bool open, juce::Colour colour)
{
    auto drawable = std::make_unique<juce::DrawablePath>();
    drawable->setPath (padlockPath (open));
    drawable->setFill (juce::Colours::black);
    drawable->replaceColour (juce::Colours::black, colour);
    return drawable;
}
} // namespace

juce::Image padlockImage()
{
    juce::Image image (juce::Image::ARGB, 64, 64, true);
    juce::Graphics g (image);
    const auto body = padlockPath (false);
    const auto fit = body.getTransformToScaleToFit (juce::Rectangle<float> (6.0f, 4.0f, 52.0f, 56.0f), true);
    g.setColour (juce::Colour (0xffe8e8e8));
    g.strokePath (body, juce::PathStrokeType (4.0f), fit);
    g.setColour (juce::Colour (0xff252527));
    g.fillPath (body, fit);
    return image;
}

std::unique_ptr<juce::Drawable> lockedIcon (juce::Colour colour)   { return icon (false, colour); }
std::unique_ptr<juce::Drawable> unlockedIcon (juce::Colour colour) { return icon (true, colour); }
namespace
{
constexpr int iconInset = 2;
constexpr int iconSize = 13;
} // namespace

void placeIcon (juce::ImageComponent& icon, const juce::Image& image, juce::Component& control)
{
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
        case lockItem:
        case unlockItem:    return updateMessage;
        case lockAllItem:   return lockAllMessage;
        case unlockAllItem: return unlockAllMessage;
        default:            return nullptr;
    }
}
} // namespace vellum::ParameterLock
