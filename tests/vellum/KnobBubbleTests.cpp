// The knob's value bubble and value-entry box: geometry, the value typed in, fades and delays.
#include "KnobTestSupport.h"

#include "vellum/VellumKnob.h"
#include "vellum/VellumKnobBubbles.h"

#include <cmath>

using namespace widgettest;
using vellum::VellumKnob;

namespace
{
/** The product's bubble font is 14 pixels high; JUCE's default look-and-feel uses another. */
struct FourteenPixelPopups : juce::LookAndFeel_V4
{
    // Fixing the popup font at 14 pixels lets the geometry test below measure the expected bubble
    // width with the same font the bubble uses.
    juce::Font getSliderPopupFont (juce::Slider&) override { return juce::Font (14.0f); }
};

// The knob gets a 150-pixel, three-frame strip placed at (100, 50), so after updateLayout it is 75
// by 75. Its bubbles go into parent, and the parameter starts at 0.5 with a default of 0.25.
struct KnobBubbles : ::testing::Test
{
    KnobBubbles()
    {
        parent.setBounds (0, 0, 400, 300);
        parent.addAndMakeVisible (knob);
        // The look and feel is attached before any bubble exists, because the bubble width
        // expectations assume its 14-pixel font.
        knob.setLookAndFeel (&lookAndFeel);
        knob.setup (&parameter, juce::Image (juce::Image::ARGB, 150, 150 * 3, true), 3, 100, 50);
        knob.bubbleParent = &parent;
        knob.updateLayout();
        // host records every value the parameter reports to its listeners, so tests can count host
        // notifications exactly.
        parameter.addListener (&host);
    }

    ~KnobBubbles() override
    {
        // Detaches the host recorder and the look and feel while the members they point at are
        // still alive.
        parameter.removeListener (&host);
        knob.setLookAndFeel (nullptr);
    }

    // A left-button press whose down position equals the press point, so the event carries no drag
    // distance.
    void press (juce::Point<float> at)
    {
        knob.mouseDown (mouseAt (knob, at, juce::ModifierKeys::leftButtonModifier, at));
    }

    FourteenPixelPopups lookAndFeel;
    TestParameter parameter { 0.5f, 0.25f };
    juce::Component parent;
    VellumKnob knob { "knob" };
    HostRecorder host;
};
} // namespace

TEST_F (KnobBubbles, ValueBubbleSitsCentredFiveBelowTheKnob)
{
    // The offsets are fractional. The expected bounds use 3 and -2, so the bubble truncates each
    // offset toward zero before adding it.
    knob.bubbleOffsetX = 3.7f;
    knob.bubbleOffsetY = -2.2f;
    knob.showValueBubble();

    auto* bubble = knob.getValueBubble();
    ASSERT_NE (bubble, nullptr);
    EXPECT_EQ (bubble->getParentComponent(), &parent);
    // The value 0.5 becomes the parameter text "50.0%", and the bubble cuts it to four characters.
    EXPECT_EQ (bubble->getText(), "50.0");

    // Worked example: the bubble is textWidth + 21 wide and 25 high. Its x is 100 + 3 plus the
    // centring term (75 - (textWidth + 20)) / 2, and its y is 50 - 2 + 75 + 5 = 128. With
    // textWidth 25, x is 103 + 15 = 118 and the width is 46.
    const auto textWidth = (int) std::ceil (juce::Font (14.0f).getStringWidthFloat ("50.0"));
    EXPECT_EQ (bubble->getBounds(), juce::Rectangle<int> (100 + 3 + (75 - (textWidth + 20)) / 2, 50 - 2 + 75 + 5,
                                                          textWidth + 21, 25));
}

TEST_F (KnobBubbles, EditBoxIsAtLeastFiftyWideAndCentred)
{
    knob.openEditBox();
    auto* box = knob.getEditBubble();
    ASSERT_NE (box, nullptr);
    // With the 75-pixel knob, the box is as wide as the knob, starts at the knob's left edge and
    // sits 5 below its bottom edge (50 + 75 + 5 = 130). The editor inside is raised 2 pixels.
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (100, 130, 75, 28));
    EXPECT_EQ (box->getEditor().getBounds(), juce::Rectangle<int> (0, -2, 75, 28));

    // A 30-pixel knob makes the box widen to its 50-pixel minimum, centred under the knob: x = 100
    // + (30 - 50) / 2 = 90, and y = 50 + 30 + 5 = 85.
    knob.setBounds (100, 50, 30, 30);
    knob.openEditBox();
    EXPECT_EQ (box->getBounds(), juce::Rectangle<int> (90, 85, 50, 28));
    EXPECT_EQ (box->getEditor().getText(), "50.0%") << "the parameter's text, up to 12 characters";
}

TEST_F (KnobBubbles, ShiftClickOpensTheBoxAndADragClosesItAtOnce)
{
    {
        // Shift is held only for the press. The scope ends before the mouse-up, so the release
        // sees no modifiers.
        HeldKeys shift (juce::ModifierKeys::shiftModifier);
        press ({ 30, 30 });
    }
    auto* box = knob.getEditBubble();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isVisible());
    EXPECT_EQ (knob.getValueBubble(), nullptr) << "no drag and no bubble on shift-click";
    knob.mouseUp (mouseAt (knob, { 30, 30 }, 0, { 30, 30 }));

    // A plain press schedules the box's close; the drag then closes it at once.
    press ({ 30, 30 });
    // A plain press while the box is open schedules its close after 250 ms.
    EXPECT_EQ (box->getCloseDelay(), 250);
    // The bubble text is kept here so the shift-drag below can be checked for not changing it.
    const auto bubbleText = knob.getValueBubble()->getText();
    {
        HeldKeys shift (juce::ModifierKeys::shiftModifier);
        // A 25-pixel drag to the right moves the value by a tenth, from 0.5 to 0.6. The drag also
        // closes the pending box at once: it is hidden and fully transparent.
        knob.mouseDrag (mouseAt (knob, { 55, 30 }, juce::ModifierKeys::leftButtonModifier, { 30, 30 }));
    }
    EXPECT_FALSE (box->isVisible());
    EXPECT_EQ (box->getAlpha(), 0.0f);
    EXPECT_NEAR (knob.getValue(), 0.6, 1e-6);
    EXPECT_EQ (knob.getValueBubble()->getText(), bubbleText) << "not refreshed while shift is held";

    // The box was closed before its fade-in got going: it stays closed, and opens again later.
    runFor (400);
    EXPECT_FALSE (box->isVisible());
    EXPECT_EQ (box->getAlpha(), 0.0f);

    // With shift released, the drag is 50 pixels from the down position, giving 0.7, and the
    // bubble text now follows the value.
    knob.mouseDrag (mouseAt (knob, { 80, 30 }, juce::ModifierKeys::leftButtonModifier, { 30, 30 }));
    EXPECT_EQ (knob.getValueBubble()->getText(), "70.0");

    knob.mouseUp (mouseAt (knob, { 80, 30 }, 0, { 30, 30 }));
    // Releasing the mouse schedules the value bubble's close after 500 ms.
    EXPECT_EQ (knob.getValueBubble()->getCloseDelay(), 500);
}

TEST_F (KnobBubbles, ReturnAppliesTheTypedValueThroughTheParameterAndStaysOpen)
{
    knob.openEditBox();
    auto* box = knob.getEditBubble();
    auto& editor = box->getEditor();

    // Typed text goes through the parameter's getValueForText, which divides the number by 100,
    // and the result is clamped to 0..1. For example, "12.5%" parses as 12.5 and becomes 0.125,
    // while "250" gives 2.5 and is clamped to 1.0.
    const struct { const char* typed; float value; const char* shown; } cases[] = {
        { "80", 0.8f, "80.0%" },
        { "12.5%", 0.125f, "12.5%" },
        { "250", 1.0f, "100.0%" },   // beyond the range: the host sees 0..1 only
        { "-40", 0.0f, "0.0%" },
        { "inf", 1.0f, "100.0%" },   // infinities land on the range's ends
        { "-inf", 0.0f, "0.0%" },
        { "1e30", 1.0f, "100.0%" },
        { "abc", 0.0f, "0.0%" },     // whatever the parse gives
    };

    for (const auto& c : cases)
    {
        host.values.clear();
        editor.setText (c.typed, false);
        // Return is invoked directly on the box. The value reaches the parameter as a single host
        // notification, which the size check below relies on.
        box->textEditorReturnKeyPressed (editor);

        ASSERT_EQ (host.values.size(), 1u) << c.typed;
        EXPECT_FLOAT_EQ (host.values[0], c.value) << c.typed;
        EXPECT_FLOAT_EQ (parameter.getValue(), c.value) << c.typed;
        EXPECT_EQ (editor.getText(), c.shown);
        // After applying a value, the whole text is selected again, so the next typing replaces
        // it.
        EXPECT_EQ (editor.getHighlightedRegion(), juce::Range<int> (0, editor.getTotalNumChars())) << "re-selected";
        EXPECT_TRUE (box->isVisible());
        // A close delay of 0 means no close is pending: Return keeps the box open.
        EXPECT_EQ (box->getCloseDelay(), 0);
    }

    // The knob is not moved by the box itself. syncFromParameter pulls the last applied value, 0.0
    // from "abc".
    EXPECT_NEAR (knob.getValue(), 0.5, 1e-6) << "the knob follows at the next poll";
    knob.syncFromParameter();
    EXPECT_NEAR (knob.getValue(), 0.0, 1e-6);
}

TEST_F (KnobBubbles, ATypedNaNIsRefusedAndTheValueKept)
{
    knob.openEditBox();
    auto* box = knob.getEditBubble();
    auto& editor = box->getEditor();

    // The value is set before the loop, because each pass clears host.values and expects no
    // notification at all.
    parameter.setValueNotifyingHost (0.3f);
    for (const auto* typed : { "nan", "-NaN", "nan%" })
    {
        host.values.clear();
        editor.setText (typed, false);
        box->textEditorReturnKeyPressed (editor);

        // Every NaN spelling is refused: the host hears nothing, the parameter keeps 0.3, and the
        // box reverts to its text.
        EXPECT_TRUE (host.values.empty()) << typed;
        EXPECT_FLOAT_EQ (parameter.getValue(), 0.3f) << typed;
        EXPECT_EQ (editor.getText(), "30.0%") << "the box shows the kept value again";
    }
}

TEST_F (KnobBubbles, EscapeAndFocusLossCloseAfterTheirDelays)
{
    knob.openEditBox();
    auto* box = knob.getEditBubble();

    // Escape closes the box after 250 ms and losing focus closes it after 500 ms.
    const struct { bool escape; int delay; } cases[] = { { true, 250 }, { false, 500 } };
    for (const auto& c : cases)
    {
        // The box is reopened on each pass because the previous pass left it closed.
        knob.openEditBox();
        ASSERT_TRUE (box->isVisible());
        if (c.escape)
            box->textEditorEscapeKeyPressed (box->getEditor());
        else
            box->textEditorFocusLost (box->getEditor());

        EXPECT_EQ (box->getCloseDelay(), c.delay);
        // runUntil gives up after its default 3000 ms, so a close that never happens fails the
        // next check instead of hanging.
        runUntil ([box] { return ! box->isVisible(); });
        EXPECT_FALSE (box->isVisible());
        EXPECT_EQ (box->getAlpha(), 0.0f);
    }
}

TEST_F (KnobBubbles, ABubbleHiddenOffScreenShowsAgain)
{
    // Nothing here is on screen, so the fades cannot run: hiding must leave the bubble transparent,
    // or it would never fade in again.
    knob.showValueBubble();
    auto* bubble = knob.getValueBubble();
    // 0.95 is the opacity a bubble's fade-in settles at.
    runUntil ([bubble] { return bubble->getAlpha() > 0.945f; });
    EXPECT_NEAR (bubble->getAlpha(), 0.95f, 0.005f);

    // Off screen, fading out hides the bubble and sets its alpha to 0 at once.
    bubble->fadeOutBubble();
    EXPECT_FALSE (bubble->isVisible());
    EXPECT_EQ (bubble->getAlpha(), 0.0f);

    knob.showValueBubble();
    EXPECT_TRUE (bubble->isVisible());
    runUntil ([bubble] { return bubble->getAlpha() > 0.945f; });
    EXPECT_NEAR (bubble->getAlpha(), 0.95f, 0.005f);

    // The edit box likewise.
    knob.openEditBox();
    // The edit box gets the same off-screen fade-out, and the second open must make it visible
    // again.
    knob.getEditBubble()->fadeOutBubble();
    knob.openEditBox();
    EXPECT_TRUE (knob.getEditBubble()->isVisible());
}

TEST_F (KnobBubbles, OnScreenFadesRunThroughASnapshotAndRestartFromTransparent)
{
    // These fades need a real window, so the test is skipped without a display.
    if (! canShowMenus())
        GTEST_SKIP() << "needs a display";

    // Putting the parent on the desktop makes the bubble actually show, so the on-screen fade path
    // runs.
    parent.addToDesktop (0);
    parent.setVisible (true);

    knob.showValueBubble();
    auto* bubble = knob.getValueBubble();
    ASSERT_TRUE (bubble->isShowing());
    runUntil ([bubble] { return bubble->getAlpha() > 0.945f; });

    // On screen, fading out hides the bubble itself at once, while its alpha stays above zero as
    // the snapshot fades.
    bubble->fadeOutBubble();
    EXPECT_FALSE (bubble->isVisible()) << "the bubble hides at once; a snapshot fades in its place";
    EXPECT_GT (bubble->getAlpha(), 0.0f);

    // A text update during the fade ends it at transparent, and the bubble fades in from there.
    bubble->setText ("x");
    EXPECT_EQ (bubble->getAlpha(), 0.0f);
    bubble->fadeInBubble();
    EXPECT_TRUE (bubble->isVisible());
    EXPECT_LT (bubble->getAlpha(), 0.9f);
    runUntil ([bubble] { return bubble->getAlpha() > 0.945f; });
    EXPECT_NEAR (bubble->getAlpha(), 0.95f, 0.005f);

    // After the 10 ms close delay, the fade-out must end fully transparent and hidden.
    bubble->closeAfter (10);
    runUntil ([bubble] { return bubble->getAlpha() == 0.0f; });
    EXPECT_EQ (bubble->getAlpha(), 0.0f);
    EXPECT_FALSE (bubble->isVisible());

    // The window is taken off the desktop so it does not outlive the test.
    parent.removeFromDesktop();
}

TEST_F (KnobBubbles, TheEditBoxReopensDuringItsFadeOut)
{
    if (! canShowMenus())
        GTEST_SKIP() << "needs a display";

    parent.addToDesktop (0);
    parent.setVisible (true);

    // Escape, then "Edit Value" again while the snapshot of the closing box is still fading.
    knob.openEditBox();
    auto* box = knob.getEditBubble();
    runUntil ([box] { return box->getAlpha() > 0.945f; });
    // Escape schedules a 250 ms close. Waiting until the box is hidden, while its alpha is still
    // above zero, catches the snapshot mid-fade.
    box->textEditorEscapeKeyPressed (box->getEditor());
    runUntil ([box] { return ! box->isVisible(); });
    ASSERT_FALSE (box->isVisible());
    ASSERT_GT (box->getAlpha(), 0.0f) << "the fade-out is under way";

    // Reopening during that fade must show the live box again and move keyboard focus into its
    // editor.
    knob.openEditBox();
    EXPECT_TRUE (box->isVisible());
    EXPECT_TRUE (box->getEditor().hasKeyboardFocus (false)) << "typing must reach the box, not the host";
    runUntil ([box] { return box->getAlpha() > 0.945f; });
    EXPECT_NEAR (box->getAlpha(), 0.95f, 0.005f);
    EXPECT_TRUE (box->isVisible());

    // The window is taken off the desktop so it does not outlive the test.
    parent.removeFromDesktop();
}
