// The plug-in window: polling, dimming overlays, parameter locks, the top bar.
#include "EditorFixture.h"

#include "editor/PlatformActions.h"
#include "vellum/VellumButton.h"
#include "vellum/VellumKnob.h"

using editortest::EditorFixture;
using editortest::mouseEvent;
using editortest::pump;

namespace
{
// The exact text getParameterLockText must return after LockParameterAll: all 26 names joined by
// '|', so the comparison checks both which names are locked and the order they are written in.
constexpr const char* allLocks =
    "Master Gain|Master Mix|Master Bypass|Compressor Amount|Compressor Envelope|Compressor Bypass|"
    "Distortion Drive|Distortion Color|Distortion Bypass|Reverb Amount|Reverb Size|Reverb Color|Reverb Bypass|"
    "EQ Tilt|EQ Cutoff|EQ Bypass|Vinyl Dust|Vinyl Dust Rate|Vinyl Noise|Vinyl WOW|Vinyl Record Age|"
    "Vinyl Stereo|Vinyl Bypass|Sampler Bits|Sampler Rate|Sampler Bypass";

// Finds the knob bound to a parameter index by pointer identity, searching the window's own knobs
// before each panel's knobs, and returns nullptr when no knob holds that parameter object.
vellum::VellumKnob* knobFor (GrainfoldPluginWindow& w, int parameter)
{
    // The parameter object is taken from the processor reached through panel 0, and knobs are
    // matched by comparing pointers, not names or indices.
    const auto* wanted = w.getModule (0).processor.getParameterAt (parameter);
    for (auto* knob : w.windowKnobs)
        if (knob->getParameter() == wanted)
            return knob;
    for (auto* panel : w.getModules())
        for (auto* knob : panel->knobs)
            if (knob->getParameter() == wanted)
                return knob;
    return nullptr;
}
} // namespace

// Host automation reaches the knobs only through the window's polling, and a knob under the mouse
// ignores it until released, then catches up.
TEST_F (EditorFixture, KnobsFollowHostAutomationButNotWhileHeld)
{
    openEditor();
    auto* gain = knobFor (window(), 24);
    auto* reverbSize = knobFor (window(), 7);
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (reverbSize, nullptr);

    processor->getParameterAt (24)->setValueNotifyingHost (0.25f);
    processor->getParameterAt (7)->setValueNotifyingHost (0.75f);
    // Knobs do not change when the host value is set, so the message loop runs for about 130 ms to
    // let a poll happen before the values are read.
    pump (130);
    EXPECT_NEAR (gain->getValue(), 0.25, 1e-6);
    EXPECT_NEAR (reverbSize->getValue(), 0.75, 1e-6);

    // A held knob keeps what the mouse gave it.
    const auto centre = reverbSize->getLocalBounds().getCentre().toFloat();
    reverbSize->mouseDown (mouseEvent (*reverbSize, centre));
    // The value is read after the press, because the press itself may move the knob; what must
    // hold is that the host's 0.1 does not move it further.
    const double held = reverbSize->getValue();
    processor->getParameterAt (7)->setValueNotifyingHost (0.1f);
    pump (130);
    EXPECT_EQ (reverbSize->getValue(), held);
    reverbSize->mouseUp (mouseEvent (*reverbSize, centre));
    // After release the next poll applies the host value that arrived while the knob was held, so
    // the knob ends at 0.1.
    pump (130);
    EXPECT_NEAR (reverbSize->getValue(), 0.1, 1e-6);
}

// Parameter 9 drives panel 2's dimming overlay: 0.5 and 0.0 show it, 0.51 and 1.0 hide it, so the
// overlay is shown for values up to and including 0.5.
TEST_F (EditorFixture, OverlayShowsWhileTheModuleIsOff)
{
    openEditor();
    auto& reverb = window().getModule (2);

    for (auto [value, visible] : { std::pair { 0.5f, true }, std::pair { 0.51f, false }, std::pair { 0.0f, true },
                                   std::pair { 1.0f, false } })
    {
        processor->getParameterAt (9)->setValueNotifyingHost (value);
        pump (130);
        EXPECT_EQ (reverb.disabledOverlay.isVisible(), visible) << value;
    }

    // A switched-off panel still passes clicks to its controls.
    bool clicks = true, childClicks = true;
    // The call writes both flags, but only the first is checked: the overlay itself must take no
    // clicks, so clicks reach the knobs beneath it while it is shown.
    reverb.disabledOverlay.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);
}

// A skin re-render rebuilds the panels while one is switched off; its overlay must still sit above
// every label so the labels are dimmed with the rest.
TEST_F (EditorFixture, OverlayStaysAboveTheLabelsAfterASkinRerender)
{
    openEditor();
    processor->getParameterAt (9)->setValueNotifyingHost (0.0f);
    window().applySkinAdjustments();
    // The re-render is in progress while loadingOverlay is visible; the loop waits up to 5000 ms
    // in 50 ms steps and stops as soon as it hides.
    for (int waited = 0; waited < 5000 && window().loadingOverlay.isVisible(); waited += 50)
        pump (50);
    ASSERT_FALSE (window().loadingOverlay.isVisible()) << "the re-render never finished";

    auto& reverb = window().getModule (2);
    EXPECT_TRUE (reverb.disabledOverlay.isVisible());
    // Child order is paint order, and a later child paints on top, so every label needs a lower
    // index than the overlay to be drawn beneath it.
    const int overlayAt = reverb.getIndexOfChildComponent (&reverb.disabledOverlay);
    for (auto* labels : { &reverb.titleLabels, &reverb.knobLabels, &reverb.switchLabels, &reverb.scaleLabels })
        for (auto* label : *labels)
            EXPECT_LT (reverb.getIndexOfChildComponent (label), overlayAt) << label->getText() << " is drawn undimmed";
}

TEST_F (EditorFixture, LockAllAndUnlockAllGiveTheLockLists)
{
    openEditor();
    window().actionListenerCallback ("LockParameterAll");
    EXPECT_EQ (processor->getParameterLockText(), allLocks);
    // The lock must reach the knob's own flag as well as the stored text.
    EXPECT_TRUE (knobFor (window(), 17)->locked);

    window().actionListenerCallback ("unLockParameterAll");
    // Unlocking all still leaves Master Bypass in the text, matching the window's bypass button,
    // which stays locked.
    EXPECT_EQ (processor->getParameterLockText(), "Master Bypass");
    EXPECT_TRUE (window().bypassButton.locked);
    EXPECT_FALSE (knobFor (window(), 17)->locked);
    ASSERT_EQ (window().windowButtons.size(), 1);
}

// Stored locks apply in two steps: the window's own controls lock while the editor opens, panel
// controls only after about a second, hence the 1150 ms pump.
TEST_F (EditorFixture, StoredLocksShowAfterTheRestore)
{
    processor->setParameterLockText ("Master Gain|Reverb Size|Vinyl Bypass");
    openEditor();

    EXPECT_TRUE (window().gainKnob.locked) << "the window's own controls lock at once";
    EXPECT_FALSE (knobFor (window(), 7)->locked) << "panels lock after a second";
    pump (1150);
    EXPECT_TRUE (knobFor (window(), 7)->locked);
    // Of the three stored names, Master Gain and Reverb Size are knobs, so panel 4's one locked
    // button answers to Vinyl Bypass.
    EXPECT_TRUE (window().getModule (4).buttons[0]->locked);
    // Index 6 is not among the stored names, so it must stay unlocked; only the named controls
    // lock.
    EXPECT_FALSE (knobFor (window(), 6)->locked);
}

// A lock change sent before the panels have restored their locks must merge with the stored text,
// not overwrite it: stored "Reverb Size" plus knob 0 gives "Master Bypass|Compressor Amount|Reverb
// Size".
TEST_F (EditorFixture, ALockChangeBeforeTheRestoreKeepsTheStoredLocks)
{
    processor->setParameterLockText ("Reverb Size");
    openEditor();

    knobFor (window(), 0)->setLocked (true);
    window().actionListenerCallback ("LockParameterUpdate");
    EXPECT_EQ (processor->getParameterLockText(), "Master Bypass|Compressor Amount|Reverb Size");
}

TEST_F (EditorFixture, AHostStateLoadWithTheEditorOpenKeepsItsLocks)
{
    openEditor();
    pump (1150);

    // The host replaces the lock text once the restore is over; within a poll or so the panel knob
    // for Distortion Drive must show it.
    processor->setParameterLockText ("Distortion Drive");
    pump (120);
    EXPECT_TRUE (knobFor (window(), 3)->locked);

    knobFor (window(), 1)->setLocked (true);
    window().actionListenerCallback ("LockParameterUpdate");
    // The next update builds on the host's text, so Distortion Drive stays alongside the newly
    // locked Compressor Envelope.
    EXPECT_EQ (processor->getParameterLockText(), "Master Bypass|Compressor Envelope|Distortion Drive");
}

TEST_F (EditorFixture, KnobGesturesReachTheHost)
{
    // A drag of a panel's knob: the host hears the gesture begin, the changes, then its end.
    struct Recorder : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { events.add ("change " + juce::String (index)); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.add ("begin " + juce::String (index)); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.add ("end " + juce::String (index)); }
        juce::StringArray events;
    } recorder;

    openEditor();
    // The listener is added only after the editor opens, so only events from the drag below are
    // recorded, and it is removed before the local recorder goes out of scope.
    processor->addListener (&recorder);

    auto* drive = knobFor (window(), 3);
    const float before = processor->getParameterAt (3)->getValue();
    const auto start = drive->getLocalBounds().getCentre().toFloat();
    const auto end = start.translated (25.0f, 0.0f);
    drive->mouseDown (mouseEvent (*drive, start));
    // The gesture begins on the press alone, before any drag has moved the value.
    EXPECT_EQ (recorder.events.joinIntoString (", "), "begin 3");

    drive->mouseDrag (mouseEvent (*drive, end, 1, juce::ModifierKeys::leftButtonModifier, true, start));
    drive->mouseUp (mouseEvent (*drive, end, 1, juce::ModifierKeys(), true, start));
    processor->removeListener (&recorder);

    // Begin, at least one change and end make three; every event between the first and the last
    // must be a change of parameter 3, with no other parameter touched.
    ASSERT_GE (recorder.events.size(), 3);
    EXPECT_EQ (recorder.events[0], "begin 3");
    for (int i = 1; i < recorder.events.size() - 1; ++i)
        EXPECT_EQ (recorder.events[i], "change 3") << "event " << i;
    EXPECT_EQ (recorder.events[recorder.events.size() - 1], "end 3");
    // A 25 px drag to the right must raise the value by more than 0.05, and the host must end with
    // exactly the value the knob shows.
    EXPECT_GT (processor->getParameterAt (3)->getValue(), before + 0.05f);
    EXPECT_NEAR (processor->getParameterAt (3)->getValue(), (float) drive->getValue(), 1e-6f);
}

TEST_F (EditorFixture, TopBarGeometryAndTitles)
{
    openEditor();
    auto& w = window();

    // Each control's exact bounds in the window's coordinates; a null title means only the bounds
    // and visibility are checked.
    struct Case { juce::Component& c; juce::Rectangle<int> bounds; const char* title; };
    const Case cases[] = {
        { w.prevButton, { 301, 10, 21, 12 }, "Prev Preset" },
        { w.nextButton, { 301, 24, 21, 12 }, "Next Preset" },
        { w.presetBox, { 322, 10, 202, 25 }, "Preset Box" },
        { w.saveButton, { 525, 10, 31, 25 }, "Save Preset" },
        { w.deleteButton, { 557, 10, 31, 25 }, "Delete Preset" },
        { w.randomizerButton, { 589, 10, 31, 25 }, "Randomizer" },
        { w.notificationsButton, { 774, 13, 20, 20 }, "Notifications" },
        { w.optionsButton, { 804, 13, 20, 20 }, "Options" },
        { w.bypassButton, { 834, 13, 20, 20 }, "Bypass" },
        { w.linksButton, { 0, 0, 230, 46 }, nullptr },
        { w.presetGroupBox, { 299, 9, 322, 29 }, nullptr },
        { w.globalGroupBox, { 769, 9, 92, 29 }, nullptr },
        { w.gainKnob, { 777, 67, 75, 75 }, nullptr },
        { w.badge, { 786, 10, 11, 16 }, nullptr },
        { w.mixKnob, { 777, 172, 75, 75 }, nullptr },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (c.c.getBounds(), c.bounds) << c.c.getTitle();
        if (c.title != nullptr)
        {
            EXPECT_EQ (c.c.getTitle(), c.title);
        }
        EXPECT_TRUE (c.c.isVisible()) << c.c.getTitle();
    }

    EXPECT_EQ (w.pluginName.getText(), "GRAINFOLD");
    EXPECT_EQ (w.titleLabels[0]->getBounds(), juce::Rectangle<int> (753, 408, 122, 22));
}

TEST_F (EditorFixture, LinksMenuOpensTheSixAddresses)
{
    struct Recorder : editorplatform::Browser
    {
        void open (const juce::URL& address) override { opened.add (address.toString (false)); }
        juce::StringArray opened;
    } recorder;
    editorplatform::setBrowser (&recorder);

    openEditor();
    int items = 0, icons = 0;
    // Every item of the links menu is counted, and each item that has an action is run, so all its
    // addresses go through the recording browser.
    for (juce::PopupMenu::MenuItemIterator it (window().linksMenu); it.next();)
    {
        auto& item = it.getItem();
        ++items;
        if (item.image != nullptr)
            ++icons;
        if (item.action)
            item.action();
    }
    // The browser pointer is cleared before the local recorder is destroyed at the end of the
    // test.
    editorplatform::setBrowser (nullptr);

    // Seven items but six icons: one item carries no image, and the six addresses opened must
    // match linkAddresses in the same order.
    EXPECT_EQ (items, 7);
    EXPECT_EQ (icons, 6);
    EXPECT_EQ (recorder.opened, GrainfoldPluginWindow::linkAddresses());
}

// The same label, button and knob counts must hold after buildTopBar and buildModuleStrip run
// again, so a rebuild replaces controls instead of adding duplicates.
TEST_F (EditorFixture, PanelSetupIsRepeatable)
{
    openEditor();
    const int expectedLabels[] = { 9, 9, 12, 7, 20, 9 };

    for (int round = 0; round < 2; ++round)
    {
        for (int id = 0; id < 6; ++id)
        {
            auto& panel = window().getModule (id);
            const int labels = panel.titleLabels.size() + panel.knobLabels.size() + panel.switchLabels.size()
                               + panel.scaleLabels.size();
            EXPECT_EQ (labels, expectedLabels[id]) << "panel " << id << " round " << round;
            EXPECT_EQ (panel.buttons.size(), 1);
            // Panel 2 has three knobs, panel 4 has six, and every other panel has two.
            EXPECT_EQ (panel.knobs.size(), id == 2 ? 3 : (id == 4 ? 6 : 2));
        }
        window().buildTopBar();
        window().buildModuleStrip();
    }

    EXPECT_EQ (window().windowKnobs.size(), 2);
    EXPECT_EQ (window().windowButtons.size(), 1);
    EXPECT_TRUE (window().bypassButton.locked);
}

// The cursor switches between y 362 and 363 in the panel's coordinates whether or not the panel is
// movable: normal above that line, a dragging hand from 363 down.
TEST_F (EditorFixture, PanelCursorChangesInTheTitleStrip)
{
    openEditor();
    auto& tilt = window().getModule (3);
    for (bool movable : { true, false })
    {
        tilt.movable = movable;
        tilt.mouseMove (mouseEvent (tilt, { 50.0f, 362.0f }));
        EXPECT_EQ (tilt.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
        tilt.mouseMove (mouseEvent (tilt, { 50.0f, 363.0f }));
        EXPECT_EQ (tilt.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::DraggingHandCursor));
    }
}

// The button's toggle follows the notification window's visibility on the next poll, not through
// the button being clicked.
TEST_F (EditorFixture, NotificationsButtonShowsTheWindowsVisibility)
{
    openEditor();
    window().notificationWindow.setVisible (true);
    pump (130);
    EXPECT_TRUE (window().notificationsButton.getToggleState());
    window().notificationWindow.setVisible (false);
    pump (130);
    EXPECT_FALSE (window().notificationsButton.getToggleState());
}
