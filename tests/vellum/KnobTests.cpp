// The knob: frame choice, drag, reset, wheel, lock menu, left-handed mouse, polling, padlock.
#include "KnobTestSupport.h"

#include "vellum/ParameterLock.h"
#include "vellum/VellumKnob.h"
#include "vellum/VellumKnobBubbles.h"

using namespace widgettest;
using vellum::VellumKnob;

namespace
{
// With 129 frames, the index runs 0..128.
constexpr int productFrames = 129;

/** A filmstrip whose frame i is filled with red = i, so a painted pixel names its frame. */
juce::Image numberedStrip (int frames, int size)
{
    // The frames are stacked vertically, one size-by-size square per frame, on a transparent
    // image. Red values up to 128 fit in a byte, so every frame gets a distinct colour.
    juce::Image strip (juce::Image::ARGB, size, size * frames, true);
    juce::Graphics g (strip);
    for (int i = 0; i < frames; ++i)
    {
        g.setColour (juce::Colour ((juce::uint8) i, 0, 0));
        g.fillRect (0, i * size, size, size);
    }
    return strip;
}

// The snapshot's centre pixel lies inside whichever frame was drawn, so its red channel gives that
// frame's index.
int paintedFrame (VellumKnob& knob)
{
    const auto image = knob.createComponentSnapshot (knob.getLocalBounds(), false, 1.0f);
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2).getRed();
}

// The 150-pixel, 129-frame strip is placed at (20, 30) and becomes 75 by 75 after layout.
// Recorders capture slider changes, drag brackets, action messages and host notifications.
struct BoundKnob : ::testing::Test
{
    BoundKnob()
    {
        parent.setBounds (0, 0, 400, 300);
        parent.addAndMakeVisible (knob);
        knob.setup (&parameter, numberedStrip (productFrames, 150), productFrames, 20, 30);
        knob.bubbleParent = &parent;
        knob.updateLayout();
        knob.addListener (&slider);
        knob.addActionListener (&actions);
        parameter.addListener (&host);
    }

    ~BoundKnob() override { parameter.removeListener (&host); }

    // One gesture: press, a single drag and release, each carrying the same down position.
    void drag (juce::Point<float> from, juce::Point<float> to, int button = juce::ModifierKeys::leftButtonModifier)
    {
        knob.mouseDown (mouseAt (knob, from, button, from));
        knob.mouseDrag (mouseAt (knob, to, button, from));
        knob.mouseUp (mouseAt (knob, to, 0, from));
    }

    TestParameter parameter { 0.5f, 0.25f };
    WheelParent parent;
    VellumKnob knob { "knob" };
    SliderRecorder slider;
    ActionRecorder actions;
    HostRecorder host;
};
} // namespace

TEST (Knob, FrameFollowsValueWithTheLastFrameOnlyAtOne)
{
    VellumKnob knob ("frames");
    knob.setup (nullptr, numberedStrip (productFrames, 4), productFrames, 0, 0);
    knob.setVisible (true);

    // The expected frames match value × 128 rounded down: 0.5 gives 64 and 0.999 gives 127.87, so
    // 127. Only exactly 1.0 reaches the last frame, 128.
    const struct { double value; int frame; } cases[] = { { 0.0, 0 }, { 0.5, 64 }, { 0.999, 127 }, { 1.0, 128 } };
    for (const auto& c : cases)
    {
        // The value is set without notification, because only the frame and the painting are under
        // test.
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (knob.getFrameIndex(), c.frame) << "value " << c.value;
        EXPECT_EQ (paintedFrame (knob), c.frame) << "value " << c.value;
    }
}

TEST (Knob, NaturalSizeUntilLayoutThenHalf)
{
    VellumKnob knob ("size");
    // Before updateLayout the knob takes the strip's natural 150-pixel width. Afterwards it is
    // half of that, 75, at the same position.
    knob.setup (nullptr, numberedStrip (3, 150), 3, 7, 9);
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (7, 9, 150, 150));
    knob.updateLayout();
    EXPECT_EQ (knob.getBounds(), juce::Rectangle<int> (7, 9, 75, 75));

    VellumKnob empty ("no strip");
    // An empty strip gives frame 0 and zero width, even though 129 frames are claimed.
    empty.setup (nullptr, {}, 129, 0, 0);
    EXPECT_EQ (empty.getFrameIndex(), 0);
    EXPECT_EQ (empty.getWidth(), 0);
}

TEST (Knob, UnboundKnobIsInertButStillTurns)
{
    WheelParent parent;
    VellumKnob knob ("unbound");
    parent.addAndMakeVisible (knob);
    // With no parameter bound, the knob falls back to value 0.5, interval 0.001, the text "na",
    // and no menus.
    knob.setup (nullptr, numberedStrip (3, 20), 3, 0, 0);

    EXPECT_NEAR (knob.getValue(), 0.5, 1e-6);
    EXPECT_DOUBLE_EQ (knob.getInterval(), 0.001);
    EXPECT_EQ (knob.getTextFromValue (0.7), "na");
    EXPECT_FALSE (knob.editValueEnabled || knob.lockMenuEnabled || knob.randomLockEnabled);

    knob.showPopupMenu();
    // The context menu built for an unbound knob has no items.
    EXPECT_EQ (knob.getContextMenu().getNumItems(), 0);

    // Right-click opens nothing; shift-click acts as a plain click.
    knob.mouseDown (mouseAt (knob, { 5, 5 }, juce::ModifierKeys::rightButtonModifier, { 5, 5 }));
    knob.mouseUp (mouseAt (knob, { 5, 5 }, 0, { 5, 5 }));
    // dismissMenus returning false confirms the right-click opened no menu.
    EXPECT_FALSE (dismissMenus());
    {
        HeldKeys shift (juce::ModifierKeys::shiftModifier);
        knob.mouseDown (mouseAt (knob, { 5, 5 }, juce::ModifierKeys::leftButtonModifier, { 5, 5 }));
        knob.mouseUp (mouseAt (knob, { 5, 5 }, 0, { 5, 5 }));
    }
    // With no parameter, shift-click opens no edit box.
    EXPECT_EQ (knob.getEditBubble(), nullptr);

    // syncFromParameter has nothing to pull from, so the value set by hand stays at 0.9.
    knob.setValue (0.9);
    knob.syncFromParameter();
    EXPECT_DOUBLE_EQ (knob.getValue(), 0.9);
}

TEST_F (BoundKnob, SetupTakesTheParameter)
{
    EXPECT_NEAR (knob.getValue(), 0.5, 1e-6);
    // The double-click value comes from the parameter's default of 0.25, and the title comes from
    // its name.
    EXPECT_DOUBLE_EQ (knob.getDoubleClickReturnValue(), 0.25);
    EXPECT_EQ (knob.getTitle(), "Test Amount");
    EXPECT_EQ (knob.getTextFromValue (0.625), "62.5");   // the parameter's text, at most 4 characters
    EXPECT_TRUE (knob.editValueEnabled && knob.lockMenuEnabled && knob.randomLockEnabled);
    EXPECT_TRUE (slider.values.empty());
}

TEST_F (BoundKnob, DragOf25PixelsMovesATenthInsideOneGesture)
{
    // The cases run one after another, so each starts where the previous one ended. The last case
    // starts at 0.6: 15 pixels left (-0.06) and 25 pixels down (-0.1) give 0.44.
    const struct { juce::Point<float> to; double expected; } cases[] = {
        { { 45, 10 }, 0.6 },   // right
        { { 20, -15 }, 0.7 },  // up
        { { 20, 35 }, 0.6 },   // down
        { { 5, 35 }, 0.44 },   // left and down: both axes count
    };

    for (const auto& c : cases)
    {
        // The recorder is reset so each drag's brackets are checked on their own.
        slider = {};
        drag ({ 20, 10 }, c.to);
        EXPECT_NEAR (knob.getValue(), c.expected, 1e-6);
        EXPECT_EQ (slider.events, "[]") << "one gesture per drag";
        EXPECT_FALSE (slider.values.empty());
    }

    // A drag changes only the knob. The parameter stays at 0.5 and the host hears nothing.
    EXPECT_TRUE (host.values.empty()) << "the knob leaves the parameter to its listeners";
    EXPECT_FLOAT_EQ (parameter.getValue(), 0.5f);
}

TEST_F (BoundKnob, AltClickAndDoubleClickResetInsideAGesture)
{
    // The value is set without notification, so the recorder sees only the reset.
    knob.setValue (0.9, juce::dontSendNotification);
    {
        HeldKeys alt (juce::ModifierKeys::altModifier);
        // The alt-press resets to the 0.25 default and opens and closes its gesture during the
        // press itself.
        knob.mouseDown (mouseAt (knob, { 10, 10 }, juce::ModifierKeys::leftButtonModifier, { 10, 10 }));
        EXPECT_NEAR (knob.getValue(), 0.25, 1e-6);
        EXPECT_EQ (slider.events, "[]") << "closed before the mouse is released";
        knob.mouseUp (mouseAt (knob, { 10, 10 }, 0, { 10, 10 }));
    }
    EXPECT_EQ (knob.getValueBubble(), nullptr) << "alt-click shows no bubble";
    EXPECT_EQ (slider.events, "[]");

    // A double click does the same and keeps an existing bubble up for 600 ms.
    knob.showValueBubble();
    knob.setValue (0.8, juce::dontSendNotification);
    slider = {};
    knob.mouseDoubleClick (mouseAt (knob, { 10, 10 }, juce::ModifierKeys::leftButtonModifier, { 10, 10 }, 2));
    EXPECT_NEAR (knob.getValue(), 0.25, 1e-6);
    EXPECT_EQ (slider.events, "[]");
    ASSERT_NE (knob.getValueBubble(), nullptr);
    EXPECT_EQ (knob.getValueBubble()->getText(), "25.0");
    // The double-click sets the bubble's close delay to 600 ms.
    EXPECT_EQ (knob.getValueBubble()->getCloseDelay(), 600);

    // Disabled: no reset.
    knob.setEnabled (false);
    knob.setValue (0.8, juce::dontSendNotification);
    // Alt is held to the end of the test, because HeldKeys clears the modifiers only when it goes
    // out of scope.
    HeldKeys alt (juce::ModifierKeys::altModifier);
    knob.mouseDown (mouseAt (knob, { 10, 10 }, juce::ModifierKeys::leftButtonModifier, { 10, 10 }));
    EXPECT_NEAR (knob.getValue(), 0.8, 1e-6);
}

TEST_F (BoundKnob, WheelTurnsInsideAGestureAndShowsTheBubble)
{
    // Worked example: a wheel deltaY of 0.2 moves the value by 0.15 × 0.2 = 0.03, from 0.5 to
    // 0.53.
    knob.mouseWheelMove (mouseAt (knob, { 10, 10 }, 0), wheelOf (0.0f, 0.2f));
    EXPECT_NEAR (knob.getValue(), 0.5 + 0.15 * 0.2, 1e-6);
    EXPECT_EQ (slider.events, "[]");
    ASSERT_NE (knob.getValueBubble(), nullptr);
    EXPECT_EQ (knob.getValueBubble()->getCloseDelay(), 0) << "the first wheel shows the bubble with no close";

    knob.mouseWheelMove (mouseAt (knob, { 10, 10 }, 0), wheelOf (0.0f, -0.2f));
    EXPECT_NEAR (knob.getValue(), 0.5, 1e-6);
    // The second wheel turn brings the value back to 0.5 and sets the bubble's close to 600 ms. No
    // wheel event reached the parent.
    EXPECT_EQ (knob.getValueBubble()->getCloseDelay(), 600);
    EXPECT_EQ (parent.wheels, 0);

    // The edit box closes soon after a wheel turn.
    knob.openEditBox();
    knob.mouseWheelMove (mouseAt (knob, { 10, 10 }, 0), wheelOf (0.0f, 0.2f));
    // A wheel turn with the edit box open schedules the box's close after 150 ms.
    EXPECT_EQ (knob.getEditBubble()->getCloseDelay(), 150);
}

TEST (Knob, WheelOverADisabledKnobGoesToTheParentAndStillShowsTheBubble)
{
    TestParameter parameter;
    WheelParent parent;
    VellumKnob knob ("disabled");
    parent.addAndMakeVisible (knob);
    knob.setup (&parameter, numberedStrip (3, 20), 3, 0, 0);
    knob.setEnabled (false);

    // When disabled, the knob keeps its value, passes the wheel to its parent exactly once, and
    // still shows the current value in its bubble.
    knob.mouseWheelMove (mouseAt (knob, { 5, 5 }, 0), wheelOf (0.0f, 0.5f));
    EXPECT_NEAR (knob.getValue(), 0.5, 1e-6);
    EXPECT_EQ (parent.wheels, 1);
    ASSERT_NE (knob.getValueBubble(), nullptr);
    EXPECT_EQ (knob.getValueBubble()->getText(), "50.0");
}

TEST_F (BoundKnob, LockMenuOffersLockOrUnlockAndSendsItsMessages)
{
    knob.showPopupMenu();
    // The menu has Edit Value (id 8), a separator, and a Parameter Lock sub-menu. The sub-menu
    // holds Lock (id 1, with an icon), a separator, Lock All (3) and Unlock All (4).
    EXPECT_EQ (describeMenu (knob.getContextMenu()).joinIntoString ("|"),
               "8:Edit Value|-|>Parameter Lock|  1:Lock (icon)|  -|  3:Lock All|  4:Unlock All");

    // Locking sets both the lock and the random lock and shows the padlock.
    knob.menuItemChosen (vellum::ParameterLock::lockItem);
    EXPECT_TRUE (knob.locked);
    EXPECT_TRUE (knob.randomLocked);
    EXPECT_TRUE (knob.getLockIcon().isVisible());

    knob.showPopupMenu();
    // While locked, the sub-menu offers Unlock (id 2) in place of Lock.
    EXPECT_EQ (describeMenu (knob.getContextMenu()).joinIntoString ("|"),
               "8:Edit Value|-|>Parameter Lock|  2:Unlock (icon)|  -|  3:Lock All|  4:Unlock All");

    knob.menuItemChosen (vellum::ParameterLock::unlockItem);
    EXPECT_FALSE (knob.locked);
    EXPECT_FALSE (knob.randomLocked);
    EXPECT_FALSE (knob.getLockIcon().isVisible());

    // Lock All and Unlock All only send messages. Ids 0 and 5 send nothing, since exactly four
    // messages arrive.
    knob.menuItemChosen (vellum::ParameterLock::lockAllItem);
    knob.menuItemChosen (vellum::ParameterLock::unlockAllItem);
    knob.menuItemChosen (0);
    knob.menuItemChosen (5);
    EXPECT_FALSE (knob.locked) << "Lock All is the window's business";

    runFor (50);   // action messages are delivered asynchronously
    EXPECT_EQ (actions.messages.joinIntoString ("|"),
               "LockParameterUpdate|LockParameterUpdate|LockParameterAll|unLockParameterAll");

    // The Edit Value item opens the box holding the parameter's full text.
    knob.menuItemChosen (VellumKnob::editValueItem);
    ASSERT_NE (knob.getEditBubble(), nullptr);
    EXPECT_EQ (knob.getEditBubble()->getEditor().getText(), "50.0%");
}

TEST_F (BoundKnob, PadlockSitsInTheParentAndFollowsVisibility)
{
    auto& icon = knob.getLockIcon();
    EXPECT_EQ (icon.getParentComponent(), &parent);
    // The padlock sits in the parent, 2 pixels inside the knob's origin at (20, 30), is 13 pixels
    // square, and lets clicks pass through.
    EXPECT_EQ (icon.getBounds(), juce::Rectangle<int> (22, 32, 13, 13));
    EXPECT_EQ (icon.getImage().getBounds(), juce::Rectangle<int> (64, 64)) << "the embedded padlock, drawn scaled down";
    EXPECT_FALSE (interceptsClicks (icon));
    EXPECT_FALSE (icon.isVisible());

    // Once locked, the padlock shows and hides along with the knob.
    knob.setLocked (true);
    EXPECT_TRUE (icon.isVisible());
    knob.setVisible (false);
    EXPECT_FALSE (icon.isVisible());
    knob.setVisible (true);
    EXPECT_TRUE (icon.isVisible());

    // Without the lock menu the padlock never shows, though the random lock still follows.
    knob.lockMenuEnabled = false;
    // With the lock menu off, unlocking clears only the random lock. locked stays true and the
    // padlock stays hidden.
    knob.setLocked (false);
    EXPECT_FALSE (icon.isVisible());
    EXPECT_TRUE (knob.locked);
    EXPECT_FALSE (knob.randomLocked);
}

TEST_F (BoundKnob, PollFollowsTheParameterUnlessHeldAndNotifiesNobody)
{
    // The field is written directly, so no listener hears it. While the mouse is down, the knob
    // ignores the poll and keeps 0.5.
    parameter.value = 0.8f;
    knob.mouseDown (mouseAt (knob, { 10, 10 }, juce::ModifierKeys::leftButtonModifier, { 10, 10 }));
    slider = {};
    knob.syncFromParameter();
    EXPECT_NEAR (knob.getValue(), 0.5, 1e-6);

    knob.mouseUp (mouseAt (knob, { 10, 10 }, 0, { 10, 10 }));
    // After the release, the poll takes 0.8 without notifying the slider recorder or the host.
    knob.syncFromParameter();
    EXPECT_NEAR (knob.getValue(), 0.8, 1e-6);
    EXPECT_TRUE (slider.values.empty());
    EXPECT_TRUE (host.values.empty());
}

TEST_F (BoundKnob, LeftHandedMouseSwapsTheButtons)
{
    if (! canShowMenus())
        GTEST_SKIP() << "menus need a display";

    // With the buttons swapped, the right button turns the knob and the left button opens the
    // menu.
    knob.leftHandedMouse = true;

    // A physical right-button drag turns the knob.
    drag ({ 20, 10 }, { 45, 10 }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_NEAR (knob.getValue(), 0.6, 1e-6);
    EXPECT_FALSE (dismissMenus());

    // A physical left click opens the context menu and does not turn it.
    slider = {};
    // The left click opens the menu, which dismissMenus confirms, and leaves the value unchanged.
    knob.mouseDown (mouseAt (knob, { 20, 10 }, juce::ModifierKeys::leftButtonModifier, { 20, 10 }));
    knob.mouseUp (mouseAt (knob, { 20, 10 }, 0, { 20, 10 }));
    EXPECT_TRUE (dismissMenus());
    EXPECT_TRUE (slider.values.empty());

    knob.leftHandedMouse = false;
    // With normal buttons again, a right-button press alone opens the menu.
    knob.mouseDown (mouseAt (knob, { 20, 10 }, juce::ModifierKeys::rightButtonModifier, { 20, 10 }));
    EXPECT_TRUE (dismissMenus());
}
