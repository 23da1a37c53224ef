/*
 * Implements the image button from the header. setup binds a parameter and makes each mouse-down
 * flip the toggle state. setupWithoutParameter makes a push button: mouseDown sets the down image
 * by hand, and a timer clears it pushReleaseHoldMs after release. Painting picks from the button's
 * own normal and down copies. A right click or ctrl-click opens the padlock menu instead of
 * pressing, but only on a bound button. menuItemChosen updates the lock state and forwards
 * ParameterLock's message to action listeners.
 */
#include "VellumButton.h"

#include "ParameterLock.h"
#include "VellumKnob.h"

namespace vellum
{
namespace
{
constexpr int initialSize = 50;
constexpr int nameLength = 50;
} // namespace

VellumButton::VellumButton()
    : juce::ImageButton (juce::String()),
      lockImage (ParameterLock::padlockImage())
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

VellumButton::~VellumButton() = default;

void VellumButton::setButtonImages (juce::Image normalToUse, juce::Image downToUse)
{
    normal = normalToUse;
    down = downToUse;

    setImages (true, true, true,
               normalToUse, 1.0f, juce::Colours::transparentBlack,
               juce::Image(), 1.0f, juce::Colours::transparentBlack,
               downToUse, 1.0f, juce::Colours::transparentBlack,
               0.0f);

    // setSizeMode divides this natural size; with no valid normal image the button shrinks to 0 x
    // 0.
    imageWidth = normal.isValid() ? normal.getWidth() : 0;
    imageHeight = normal.isValid() ? normal.getHeight() : 0;
}

void VellumButton::setup (juce::AudioProcessorParameter* parameterToUse, juce::Image normalToUse,
                          juce::Image downToUse, int x, int y)
{
    setBounds (x, y, initialSize, initialSize);
    setButtonImages (std::move (normalToUse), std::move (downToUse));
    setClickingTogglesState (true);
    setTriggeredOnMouseDown (true);

    parameter = parameterToUse;
    if (parameter != nullptr)
    {
        lockMenuEnabled = true;
        setToggleState (parameter->getValue() > 0.5f, juce::dontSendNotification);
        setTitle (parameter->getName (nameLength));
    }

    // Re-applies the current mode, so the new image size and the padlock position take effect.
    setSizeMode (sizeMode);
}

void VellumButton::setupWithoutParameter (juce::Image normalToUse, juce::Image downToUse, int x, int y,
                                          juce::Button::Listener* listener)
{
    setBounds (x, y, initialSize, initialSize);
    setButtonImages (std::move (normalToUse), std::move (downToUse));
    addListeners (listener, nullptr);
    setTriggeredOnMouseDown (true);
}

void VellumButton::setSizeMode (int mode)
{
    // Example: a 65 x 33 image at mode 2 gives 32 x 16, since integer division drops the
    // remainders.
    sizeMode = (mode >= 1 && mode <= 3) ? mode : 1;
    setSize (imageWidth / sizeMode, imageHeight / sizeMode);
    ParameterLock::placeIcon (lockIcon, lockImage, *this);
}

void VellumButton::syncFromParameter()
{
    if (parameter != nullptr)
        setToggleState (parameter->getValue() > 0.5f, juce::dontSendNotification);
}

void VellumButton::addListeners (juce::Button::Listener* buttonListener, juce::ActionListener* actionListener)
{
    if (buttonListener != nullptr)
    {
        removeListener (buttonListener);   // never twice
        addListener (buttonListener);
    }

    if (actionListener != nullptr)
        addActionListener (actionListener);
}

//==============================================================================
void VellumButton::showLockMenu()
{
    // The menu is rebuilt each time it opens, so its items match the current lock state; on an
    // unbound button it stays empty.
    lockMenu.clear();
    if (lockMenuEnabled)
        ParameterLock::addMenuItems (lockMenu, locked, findColour (juce::Label::textColourId));
}

void VellumButton::menuItemChosen (int result)
{
    if (result == ParameterLock::lockItem)
    {
        locked = true;
        // The padlock appears only on a bound button, and only while the button itself is visible.
        if (lockMenuEnabled)
            lockIcon.setVisible (isVisible());
    }
    else if (result == ParameterLock::unlockItem)
    {
        locked = false;
        lockIcon.setVisible (false);
    }

    // Items that ParameterLock gives no message for send nothing to the action listeners.
    if (auto* message = ParameterLock::messageFor (result))
        sendActionMessage (message);
}

//==============================================================================
juce::Image VellumButton::getShownImage() const
{
    // A switch with no valid down image keeps showing its normal image while on.
    if (getToggleState())
        return down.isValid() ? down : normal;
    return normal;
}

void VellumButton::paintButton (juce::Graphics& g, bool, bool)
{
    auto image = getShownImage();
    if (! image.isValid())
        return;

    // Scaled to fit, proportions kept, centred: as ImageButton lays out its images.
    const auto area = juce::RectanglePlacement (juce::RectanglePlacement::centred)
                          .appliedTo (image.getBounds().toFloat(), getLocalBounds().toFloat())
                          .toNearestInt();
    getLookAndFeel().drawImageButton (g, &image, area.getX(), area.getY(),
                                      area.getWidth(), area.getHeight(), juce::Colours::transparentBlack,
                                      1.0f, *this);
}

void VellumButton::mouseDown (const juce::MouseEvent& e)
{
    auto mods = currentModifiersFor (e);
    // With leftHandedMouse set, the modifiers pass through swapMouseButtons before the
    // right-button test.
    if (leftHandedMouse)
        mods = swapMouseButtons (mods);

    if (mods.isRightButtonDown() || mods.isCtrlDown())
    {
        if (! lockMenuEnabled)
            return;

        showLockMenu();
        ParameterLock::showMenuAtMouse (lockMenu, *this);
        return;
    }

    if (! getClickingTogglesState())
        setToggleState (true, juce::dontSendNotification);   // the down image shows while pressed

    // The button is triggered on mouse-down: a switch flips (one click to its listeners), a push
    // button sends its click.
    juce::ImageButton::mouseDown (e);
}

void VellumButton::mouseUp (const juce::MouseEvent& e)
{
    const auto mods = currentModifiersFor (e);
    // Only a push button starts the hold timer, and not after a menu click, because mouseDown
    // returned early and never set the down image.
    if (! (mods.isRightButtonDown() || mods.isCtrlDown()) && ! getClickingTogglesState())
        startTimer (pushReleaseHoldMs);

    juce::ImageButton::mouseUp (e);
}

void VellumButton::timerCallback()
{
    // Clears the down image that mouseDown set. The timer stops itself, so it fires once per
    // release.
    setToggleState (false, juce::dontSendNotification);
    stopTimer();
}

void VellumButton::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Only switches follow the wheel: a push button would fire its action on every turn.
    if (parameter == nullptr)
    {
        juce::ImageButton::mouseWheelMove (e, wheel);
        return;
    }

    // Wheel up or left turns the switch on, and down or right turns it off. sendNotification lets
    // the listeners handle it as they would a click.
    if (wheel.deltaY > wheelThreshold || wheel.deltaX < -wheelThreshold)
        setToggleState (true, juce::sendNotification);
    else if (wheel.deltaY < -wheelThreshold || wheel.deltaX > wheelThreshold)
        setToggleState (false, juce::sendNotification);
}

void VellumButton::visibilityChanged()
{
    // The padlock follows the button's visibility, so a hidden locked button hides its icon too.
    lockIcon.setVisible (isVisible() && locked);
    juce::ImageButton::visibilityChanged();
}
} // namespace vellum
