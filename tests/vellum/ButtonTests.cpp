// The image button: parameter switch, push button, wheel, lock menu, padlock, size modes.
#include "KnobTestSupport.h"

#include "vellum/ParameterLock.h"
#include "vellum/VellumButton.h"

using namespace widgettest;
using vellum::VellumButton;

namespace
{
// A transparent ARGB image of the given size, filled with a single colour, so any painted pixel
// shows which image was drawn.
juce::Image solid (juce::Colour colour, int w = 64, int h = 32)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    image.clear (image.getBounds(), colour);
    return image;
}

// Opaque red and green are far apart, so paintedCentre tells the off image from the on image
// without any tolerance.
const auto offColour = juce::Colour (0xffff0000);
const auto onColour = juce::Colour (0xff00ff00);

// Snapshots the button at scale 1 and samples the middle pixel, where either solid image covers
// the whole area.
juce::Colour paintedCentre (VellumButton& button)
{
    const auto image = button.createComponentSnapshot (button.getLocalBounds(), false, 1.0f);
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}

// The button is bound to a parameter, placed at (10, 20) inside a 300×200 parent, and shown in
// size mode 2, which halves the 64×32 images to 32×16.
struct Switch : ::testing::Test
{
    Switch()
    {
        parent.setBounds (0, 0, 300, 200);
        parent.addAndMakeVisible (button);
        button.setup (&parameter, solid (offColour), solid (onColour), 10, 20);
        button.addListeners (&clicks, &actions);
        button.setSizeMode (2);
    }

    // A press with the given button flags and a release with none, both at (5, 5).
    void click (int buttonFlags = juce::ModifierKeys::leftButtonModifier)
    {
        button.mouseDown (mouseAt (button, { 5, 5 }, buttonFlags, { 5, 5 }));
        button.mouseUp (mouseAt (button, { 5, 5 }, 0, { 5, 5 }));
    }

    TestParameter parameter { 0.0f, 0.0f };
    WheelParent parent;
    VellumButton button;
    ClickRecorder clicks;
    ActionRecorder actions;
};

// A button with no parameter that takes clicks as a momentary press.
struct PushButton : ::testing::Test
{
    PushButton()
    {
        parent.setBounds (0, 0, 300, 200);
        parent.addAndMakeVisible (button);
        button.setupWithoutParameter (solid (offColour), solid (onColour), 0, 0, &clicks);
        button.addListeners (&clicks, nullptr);   // a second add changes nothing
    }

    WheelParent parent;
    VellumButton button;
    ClickRecorder clicks;
};
} // namespace

TEST_F (Switch, OnAboveHalfOnly)
{
    // The button is on only strictly above 0.5, so exactly 0.5 is off and 0.5001 is on.
    const struct { float value; bool on; } cases[] = { { 0.0f, false }, { 0.5f, false }, { 0.5001f, true }, { 1.0f, true } };
    for (const auto& c : cases)
    {
        parameter.value = c.value;
        button.syncFromParameter();
        EXPECT_EQ (button.getToggleState(), c.on) << c.value;
        EXPECT_EQ (paintedCentre (button), c.on ? onColour : offColour) << c.value;

        // A button set up afterwards also reads the parameter's current value, without needing
        // syncFromParameter.
        VellumButton fresh;
        fresh.setup (&parameter, solid (offColour), solid (onColour), 0, 0);
        EXPECT_EQ (fresh.getToggleState(), c.on) << c.value;
    }
    EXPECT_EQ (clicks.clicks, 0) << "following the parameter sends nothing";
}

TEST_F (Switch, SetupSizesAndTitlesTheButton)
{
    // Size modes worked through on a 64-pixel image: 2 gives 32 and 3 gives 21. Modes 0, 1, 4 and
    // the out-of-range -1 keep the full 64. The top-left corner stays at the setup position.
    EXPECT_EQ (button.getBounds(), juce::Rectangle<int> (10, 20, 32, 16));
    EXPECT_EQ (button.getTitle(), "Test Amount");
    EXPECT_TRUE (button.lockMenuEnabled);
    EXPECT_TRUE (button.getClickingTogglesState());

    const struct { int mode; int width; } cases[] = { { 0, 64 }, { 1, 64 }, { 2, 32 }, { 3, 21 }, { 4, 64 }, { -1, 64 } };
    for (const auto& c : cases)
    {
        button.setSizeMode (c.mode);
        EXPECT_EQ (button.getWidth(), c.width) << "mode " << c.mode;
        EXPECT_EQ (button.getPosition(), juce::Point<int> (10, 20));
    }

    VellumButton noImage;
    // With no parameter and empty images the bounds are empty but keep their position, and the
    // lock menu is off.
    noImage.setup (nullptr, {}, {}, 3, 4);
    EXPECT_TRUE (noImage.getBounds().isEmpty());
    EXPECT_EQ (noImage.getPosition(), juce::Point<int> (3, 4));
    EXPECT_FALSE (noImage.lockMenuEnabled);
}

TEST_F (Switch, OneClickOnMouseDownAndNoneOnRelease)
{
    // The switch flips and notifies on the press. The release below adds nothing.
    button.mouseDown (mouseAt (button, { 5, 5 }, juce::ModifierKeys::leftButtonModifier, { 5, 5 }));
    EXPECT_EQ (clicks.clicks, 1);
    EXPECT_TRUE (button.getToggleState());
    EXPECT_TRUE (clicks.lastState);

    button.mouseUp (mouseAt (button, { 5, 5 }, 0, { 5, 5 }));
    EXPECT_EQ (clicks.clicks, 1);
    EXPECT_TRUE (button.getToggleState());

    click();
    EXPECT_EQ (clicks.clicks, 2);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_FLOAT_EQ (parameter.getValue(), 0.0f) << "the listener writes the parameter, not the button";
}

TEST_F (Switch, RightClickAndCtrlClickOpenTheLockMenuWithoutSwitching)
{
    // Opening a real popup needs a display, so the test is skipped without one instead of failing.
    if (! canShowMenus())
        GTEST_SKIP() << "menus need a display";

    click (juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE (dismissMenus());
    {
        // The scope releases Ctrl before the next click, so later clicks are plain.
        HeldKeys ctrl (juce::ModifierKeys::ctrlModifier);
        click();
    }
    EXPECT_TRUE (dismissMenus());
    EXPECT_EQ (clicks.clicks, 0);
    EXPECT_FALSE (button.getToggleState());

    // Left-handed: the physical left button opens the menu, the right one switches.
    button.leftHandedMouse = true;
    click();
    EXPECT_TRUE (dismissMenus());
    EXPECT_EQ (clicks.clicks, 0);
    click (juce::ModifierKeys::rightButtonModifier);
    // Here the physical right button switches instead of opening a menu.
    EXPECT_FALSE (dismissMenus());
    EXPECT_EQ (clicks.clicks, 1);
    EXPECT_TRUE (button.getToggleState());
}

TEST_F (Switch, LockMenuAndPadlock)
{
    button.showLockMenu();
    // Item ids are 1 Lock, 2 Unlock, 3 Lock All and 4 Unlock All. Only one of Lock and Unlock is
    // offered, depending on the current state.
    EXPECT_EQ (describeMenu (button.getLockMenu()).joinIntoString ("|"), "1:Lock (icon)|-|3:Lock All|4:Unlock All");

    auto& icon = button.getLockIcon();
    EXPECT_EQ (icon.getParentComponent(), &parent);
    // The padlock lives in the parent, 2 pixels in from the button's corner at (10, 20), and lets
    // clicks pass through to the button.
    EXPECT_EQ (icon.getBounds(), juce::Rectangle<int> (12, 22, 13, 13));
    EXPECT_FALSE (interceptsClicks (icon));
    EXPECT_FALSE (icon.isVisible());

    button.menuItemChosen (vellum::ParameterLock::lockItem);
    EXPECT_TRUE (button.locked);
    EXPECT_TRUE (icon.isVisible());
    button.showLockMenu();
    EXPECT_EQ (describeMenu (button.getLockMenu()).joinIntoString ("|"), "2:Unlock (icon)|-|3:Lock All|4:Unlock All");

    // The padlock follows the button's visibility while the button is locked.
    button.setVisible (false);
    EXPECT_FALSE (icon.isVisible());
    button.setVisible (true);
    EXPECT_TRUE (icon.isVisible());

    button.menuItemChosen (vellum::ParameterLock::unlockItem);
    EXPECT_FALSE (button.locked);
    EXPECT_FALSE (icon.isVisible());

    button.menuItemChosen (vellum::ParameterLock::lockAllItem);
    button.menuItemChosen (vellum::ParameterLock::unlockAllItem);
    // Id 0, a dismissed menu, sends nothing. runFor gives the action messages time to arrive
    // before the recorded text is read.
    button.menuItemChosen (0);
    runFor (50);
    EXPECT_EQ (actions.messages.joinIntoString ("|"),
               "LockParameterUpdate|LockParameterUpdate|LockParameterAll|unLockParameterAll");
}

TEST_F (Switch, WheelSwitchesPastAHundredthAndSendsOnlyRealChanges)
{
    // Movement must be strictly above 0.01 on either axis. Up or left turns the switch on, down or
    // right turns it off, and a move that changes nothing stays silent.
    const struct { float dx, dy; bool on; int clicks; } steps[] = {
        { 0.0f, 0.01f, false, 0 },     // exactly the threshold: nothing
        { -0.01f, 0.0f, false, 0 },
        { 0.0f, 0.02f, true, 1 },      // up: on
        { 0.0f, 0.5f, true, 1 },       // again: already on, silent
        { 0.0f, -0.02f, false, 2 },    // down: off
        { -0.02f, 0.0f, true, 3 },     // left: on
        { 0.02f, 0.0f, false, 4 },     // right: off
        { 0.02f, 0.0f, false, 4 },
    };

    for (const auto& s : steps)
    {
        button.mouseWheelMove (mouseAt (button, { 5, 5 }, 0), wheelOf (s.dx, s.dy));
        EXPECT_EQ (button.getToggleState(), s.on) << s.dx << ", " << s.dy;
        EXPECT_EQ (clicks.clicks, s.clicks) << s.dx << ", " << s.dy;
    }
    // The switch consumes every wheel move, none of which reach the parent.
    EXPECT_EQ (parent.wheels, 0);
}

TEST_F (PushButton, ClicksOnPressAndShowsTheDownImageUntil80msAfterRelease)
{
    // A push button does not toggle. The on image stands for "held down".
    EXPECT_FALSE (button.getClickingTogglesState());
    EXPECT_EQ (paintedCentre (button), offColour);

    button.mouseDown (mouseAt (button, { 5, 5 }, juce::ModifierKeys::leftButtonModifier, { 5, 5 }));
    EXPECT_EQ (clicks.clicks, 1) << "one listener, called once, on the press";
    EXPECT_EQ (paintedCentre (button), onColour);

    button.mouseUp (mouseAt (button, { 5, 5 }, 0, { 5, 5 }));
    EXPECT_EQ (clicks.clicks, 1);
    EXPECT_EQ (paintedCentre (button), onColour) << "still down right after the release";
    // The down image is held for 80 after release; runUntil then waits for it to return to off.
    EXPECT_EQ (button.getPendingReleaseDelay(), 80);

    runUntil ([this] { return ! button.getToggleState(); });
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (paintedCentre (button), offColour);
}

TEST_F (PushButton, IgnoresTheWheelAndHasNoLockMenu)
{
    button.mouseWheelMove (mouseAt (button, { 5, 5 }, 0), wheelOf (0.0f, 0.5f));
    button.mouseWheelMove (mouseAt (button, { 5, 5 }, 0), wheelOf (0.0f, -0.5f));
    EXPECT_EQ (clicks.clicks, 0);
    EXPECT_FALSE (button.getToggleState());
    // Without a parameter the wheel is passed on, and neither a right click nor showLockMenu
    // yields any menu items.
    EXPECT_EQ (parent.wheels, 2) << "the scroll goes on to the parent";

    button.mouseDown (mouseAt (button, { 5, 5 }, juce::ModifierKeys::rightButtonModifier, { 5, 5 }));
    button.mouseUp (mouseAt (button, { 5, 5 }, 0, { 5, 5 }));
    EXPECT_FALSE (dismissMenus());
    EXPECT_EQ (clicks.clicks, 0);

    button.showLockMenu();
    EXPECT_EQ (button.getLockMenu().getNumItems(), 0);
    button.syncFromParameter();
    EXPECT_FALSE (button.getToggleState());
}
