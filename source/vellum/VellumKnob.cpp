/*
 * Drives a rotary slider that paints one frame of a vertical filmstrip for its value and layers
 * extra mouse behaviour over Slider's own. Alt resets the value, Shift opens a value-entry box,
 * and a right press opens a context menu. Plain presses, drags and wheel moves show a value bubble
 * that closes itself after a delay. setup binds the parameter, or a 0..1 range of its own when
 * there is none, and sizes the knob from the filmstrip; updateLayout later halves the drawn size.
 * Both bubbles are created on first use and added to bubbleParent when it is set, and lock choices
 * from the menu change the lock state before being forwarded as action messages.
 */
#include "VellumKnob.h"

#include "ParameterLock.h"
#include "VellumKnobBubbles.h"

namespace vellum
{
namespace
{
// Until updateLayout runs, imageScale stays 1, so setup places the knob at the full frame size.
constexpr int layoutImageScale = 2;   // skin images are made at twice the layout size
constexpr int nameLength = 50;
constexpr int bubbleTextLength = 4;
// An unbound knob gets 1000 steps of 0.001 across 0..1.
constexpr int unboundSteps = 1000;

// Close delays of the two bubbles, in milliseconds.
constexpr int editCloseOnPress = 250;
constexpr int editCloseOnWheel = 150;
constexpr int bubbleCloseOnRelease = 500;
constexpr int bubbleCloseOnDoubleClick = 600;
constexpr int bubbleCloseOnWheel = 600;
} // namespace

// withoutMouseButtons drops the realtime button state so only the event's buttons remain: a right
// press with Shift held gives Shift plus the right button.
juce::ModifierKeys currentModifiersFor (const juce::MouseEvent& e)
{
    return juce::ModifierKeys::getCurrentModifiersRealtime()
        .withoutMouseButtons()
        .withFlags (e.mods.withOnlyMouseButtons().getRawFlags());
}

juce::ModifierKeys swapMouseButtons (juce::ModifierKeys mods)
{
    // The result always holds exactly one button, so a left or middle press, or no button at all,
    // becomes a right press.
    const auto pressed = mods.isRightButtonDown() ? juce::ModifierKeys::leftButtonModifier
                                                  : juce::ModifierKeys::rightButtonModifier;
    return mods.withoutMouseButtons().withFlags (pressed);
}

//==============================================================================
VellumKnob::VellumKnob (const juce::String& name)
    : juce::Slider (name),
      lockImage (ParameterLock::padlockImage())
{
}

VellumKnob::~VellumKnob() = default;

void VellumKnob::setup (juce::AudioProcessorParameter* parameterToUse, juce::Image filmstripImage,
                        int frameCount, int x, int y)
{
    // A null argument keeps any parameter bound earlier, so setup can be called again just to
    // change the skin or position.
    if (parameterToUse != nullptr)
        parameter = parameterToUse;

    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);

    if (parameter != nullptr)
    {
        // One interval per parameter step: 4 steps give an interval of 0.25, so the slider snaps
        // to 0, 0.25, 0.5, 0.75 and 1; jmax keeps a zero step count from dividing by zero.
        setRange (0.0, 1.0, 1.0 / juce::jmax (1, parameter->getNumSteps()));
        valueSpan = getMaximum() - getMinimum();
        // dontSendNotification keeps the listeners from pushing this initial value back to the
        // host.
        setValue (parameter->getValue(), juce::dontSendNotification);
        setDoubleClickReturnValue (true, parameter->getDefaultValue());
        // Only a bound knob switches these features on here; an unbound knob keeps whatever flags
        // it already had.
        editValueEnabled = lockMenuEnabled = randomLockEnabled = true;
        setTitle (parameter->getName (nameLength));
    }
    else
    {
        setRange (0.0, 1.0, 1.0 / unboundSteps);
        valueSpan = getMaximum() - getMinimum();
        setValue (0.5, juce::dontSendNotification);
        setDoubleClickReturnValue (true, 0.5);
    }

    setFilmstrip (std::move (filmstripImage), frameCount);
    // With a 100x800 strip of 8 frames and imageScale 1, the knob is 100x100.
    setBounds (x, y, juce::roundToInt ((double) frameWidth / imageScale), juce::roundToInt ((double) frameHeight / imageScale));
}

void VellumKnob::setFilmstrip (juce::Image image, int frameCount)
{
    filmstrip = std::move (image);

    // An invalid image or a non-positive count sets numFrames to 0, which makes paint draw nothing
    // and getFrameIndex return 0; the old frame sizes are kept.
    if (filmstrip.isValid() && frameCount > 0)
    {
        numFrames = frameCount;
        // Integer division: a strip 1000 pixels tall with 7 frames gives 142-pixel frames, and the
        // last 6 rows are never drawn.
        frameHeight = filmstrip.getHeight() / numFrames;
        frameWidth = filmstrip.getWidth();
    }
    else
    {
        numFrames = 0;
    }

    repaint();
}

void VellumKnob::updateLayout()
{
    imageScale = layoutImageScale;
    // Integer halving, so an 81-pixel frame gives a 40-pixel knob.
    setSize (frameWidth / imageScale, frameHeight / imageScale);
    // Placed after the resize so the padlock follows the new size.
    ParameterLock::placeIcon (lockIcon, lockImage, *this);
}

void VellumKnob::syncFromParameter()
{
    // While the mouse is down the parameter's value is not pulled in, so it cannot overwrite the
    // slider during a press or drag.
    if (parameter == nullptr || mouseIsDown)
        return;

    const auto value = (double) parameter->getValue();
    if (value != getValue())
        setValue (value, juce::dontSendNotification);
}

void VellumKnob::setLocked (bool shouldBeLocked)
{
    // With the lock menu enabled, both flags follow the request and the icon shows only while the
    // knob is visible; without it, the icon is hidden and locked is left unchanged.
    if (lockMenuEnabled)
    {
        locked = randomLocked = shouldBeLocked;
        lockIcon.setVisible (shouldBeLocked && isVisible());
    }
    else
    {
        lockIcon.setVisible (false);
    }

    // randomLocked can change here even when lockMenuEnabled is false.
    if (randomLockEnabled)
        randomLocked = shouldBeLocked;
}

juce::String VellumKnob::getTextFromValue (double value)
{
    if (parameter == nullptr)
        return "na";
    // value is normalised 0..1 and the text is cut to 4 characters.
    return parameter->getText ((float) value, bubbleTextLength);
}

int VellumKnob::getFrameIndex() const noexcept
{
    if (numFrames <= 0 || valueSpan <= 0.0)
        return 0;
    // Linear and truncating: with 64 frames, a value of 0.5 gives (int) 31.5 = 31, and only 1.0
    // reaches frame 63.
    const auto frame = (int) ((getValue() - getMinimum()) / valueSpan * (numFrames - 1));
    // The clamp covers values outside the range.
    return juce::jlimit (0, numFrames - 1, frame);
}

void VellumKnob::paint (juce::Graphics& g)
{
    if (! filmstrip.isValid() || numFrames <= 0)
        return;

    // The frame's source rectangle is scaled into the knob, so with imageScale 2 a 200x200 frame
    // lands in 100x100.
    g.drawImage (filmstrip, 0, 0, frameWidth / imageScale, frameHeight / imageScale,
                 0, getFrameIndex() * frameHeight, frameWidth, frameHeight);
}

void VellumKnob::visibilityChanged()
{
    // The padlock is a separate component and has to be hidden together with the knob.
    lockIcon.setVisible (isVisible() && locked);
}

//==============================================================================
void VellumKnob::showPopupMenu()
{
    // Rebuilt on each call so that the lock items reflect the current lock state.
    contextMenu.clear();

    if (editValueEnabled)
    {
        contextMenu.addItem (editValueItem, "Edit Value");
        // The separator appears only when both groups are present.
        if (lockMenuEnabled)
            contextMenu.addSeparator();
    }

    if (lockMenuEnabled)
    {
        juce::PopupMenu lockMenu;
        ParameterLock::addMenuItems (lockMenu, locked, findColour (juce::Label::textColourId));
        contextMenu.addSubMenu ("Parameter Lock", lockMenu);
    }
}

void VellumKnob::menuItemChosen (int result)
{
    switch (result)
    {
        // Edit Value returns at once and sends no action message.
        case editValueItem:            openEditBox(); return;
        case ParameterLock::lockItem:   setLocked (true); break;
        case ParameterLock::unlockItem: setLocked (false); break;
        default: break;
    }

    // Any other result, lock items included, is mapped to its message text; a result without a
    // message sends nothing.
    if (auto* message = ParameterLock::messageFor (result))
        sendActionMessage (message);
}

//==============================================================================
void VellumKnob::ensureValueBubble()
{
    if (valueBubble != nullptr)
        return;

    valueBubble = std::make_unique<VellumBubbleKnob> (*this);
    // Without bubbleParent the bubble is created but never added to any component hierarchy.
    if (bubbleParent != nullptr)
        bubbleParent->addChildComponent (*valueBubble);
}

void VellumKnob::showValueBubble()
{
    if (valueBubble == nullptr)
    {
        ensureValueBubble();
        // The text is set before the fade-in because setText also places the bubble under the
        // knob.
        valueBubble->setText (getTextFromValue (getValue()));
        valueBubble->fadeInBubble();
        return;
    }

    valueBubble->setText (getTextFromValue (getValue()));
    // fadeInBubble acts only on a transparent bubble, so a bubble that is already showing just
    // gets its new text.
    if (valueBubble->getAlpha() < bubbleOpacity)
        valueBubble->fadeInBubble();
}

void VellumKnob::openEditBox()
{
    if (parameter == nullptr)
        return;

    // The text comes from the parameter's value rather than the slider's, limited to 12
    // characters.
    const auto text = parameter->getText (parameter->getValue(), VellumBubbleEditValueKnob::maximumTextLength);

    if (editBubble == nullptr)
    {
        editBubble = std::make_unique<VellumBubbleEditValueKnob> (*this);
        if (bubbleParent != nullptr)
            bubbleParent->addChildComponent (*editBubble);
        editBubble->setText (text);
        editBubble->fadeInBubble();
    }
    else
    {
        if (editBubble->getAlpha() <= bubbleOpacity)
            editBubble->fadeInBubble();
        editBubble->setText (text);
    }

    // Selecting everything first means typed text replaces the old value.
    editBubble->focusEditor();
}

//==============================================================================
void VellumKnob::resetToDoubleClickValue (const juce::MouseEvent& e)
{
    juce::Slider::mouseDoubleClick (e);
}

void VellumKnob::mouseDown (const juce::MouseEvent& e)
{
    // Set first, so syncFromParameter leaves the slider alone even for presses that return early
    // below.
    mouseIsDown = true;

    auto mods = currentModifiersFor (e);
    // The swap happens before any test, so every button check below sees the swapped buttons.
    if (leftHandedMouse)
        mods = swapMouseButtons (mods);

    // Alt overrides every other modifier, and Slider never sees the press, so no drag begins.
    if (mods.isAltDown())
    {
        if (isEnabled())
            resetToDoubleClickValue (e);
        return;
    }

    // Without value editing, Shift falls through to an ordinary press.
    if (editValueEnabled && mods.isShiftDown())
    {
        openEditBox();
        return;
    }

    if (mods.isRightButtonDown())
    {
        // If none of the menu features is on, a right press does nothing.
        if (editValueEnabled || lockMenuEnabled || randomLockEnabled)
        {
            showPopupMenu();
            ParameterLock::showMenuAtMouse (contextMenu, *this);
        }
        return;
    }

    if (editValueEnabled && editBubble != nullptr)
        editBubble->closeAfter (editCloseOnPress);

    showValueBubble();
    juce::Slider::mouseDown (e);
}

void VellumKnob::mouseDrag (const juce::MouseEvent& e)
{
    mouseIsDown = true;

    // A disabled knob does not move but still shows its bubble.
    if (isEnabled())
        juce::Slider::mouseDrag (e);

    // The Shift test reads the realtime keyboard state, so a drag with Shift held leaves the
    // bubble as it was.
    if (! currentModifiersFor (e).isShiftDown())
        showValueBubble();

    if (editValueEnabled && editBubble != nullptr)
        editBubble->fadeOutBubble();
}

void VellumKnob::mouseUp (const juce::MouseEvent& e)
{
    // Only the release clears the flag, and syncFromParameter resumes from this point.
    mouseIsDown = false;

    if (valueBubble != nullptr)
        valueBubble->closeAfter (bubbleCloseOnRelease);

    juce::Slider::mouseUp (e);
}

void VellumKnob::mouseExit (const juce::MouseEvent& e)
{
    if (valueBubble != nullptr)
        valueBubble->closeAfter (bubbleCloseOnRelease);

    juce::Slider::mouseExit (e);
}

void VellumKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Double-clicks arriving from other components do not reset the value.
    if (e.eventComponent == this && isEnabled())
        juce::Slider::mouseDoubleClick (e);

    if (valueBubble != nullptr)
    {
        valueBubble->setText (getTextFromValue (getValue()));
        if (valueBubble->getAlpha() < bubbleOpacity)
            valueBubble->fadeInBubble();
        // The bubble shows the reset value and closes 600 ms later.
        valueBubble->closeAfter (bubbleCloseOnDoubleClick);
    }
}

void VellumKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The slider takes the wheel when enabled, and otherwise hands it to the parent.
    juce::Slider::mouseWheelMove (e, wheel);

    if (editValueEnabled && editBubble != nullptr)
        editBubble->closeAfter (editCloseOnWheel);

    // The first wheel move only creates the bubble and fades it in; later moves refresh it and
    // restart its 600 ms close.
    if (valueBubble == nullptr)
    {
        showValueBubble();
        return;
    }

    valueBubble->setText (getTextFromValue (getValue()));
    if (valueBubble->getAlpha() < bubbleOpacity)
        valueBubble->fadeInBubble();
    valueBubble->closeAfter (bubbleCloseOnWheel);
}
} // namespace vellum
