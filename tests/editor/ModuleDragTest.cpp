// Dragging panels on the real window: what the processor, the engine and the panels end up with.
#include "EditorFixture.h"

#include <atomic>
#include <thread>

using editortest::EditorFixture;
using editortest::pump;

namespace
{
using Order = GrainfoldProcessor::ModuleOrder;

// A mouse event in window coordinates, made as if the panel received it.
juce::MouseEvent windowEvent (GrainfoldPluginWindow& w, Module& panel, juce::Point<float> position,
                              juce::Point<float> downPosition, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    // The window is the originator and the panel the event component, so positions are given in
    // window coordinates, as the row compares them.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &w, &panel, now, downPosition, now, 1, dragged);
}

/** Presses on the panel's title strip, moves the mouse by dx in steps, releases. `during` runs
    half way through. */
void drag (GrainfoldPluginWindow& w, Module& panel, float dx, const std::function<void()>& during = {})
{
    // The press is 40 px right of the panel's left edge at window y 420, and every later event
    // keeps this down position.
    const juce::Point<float> down ((float) panel.getX() + 40.0f, 420.0f);
    panel.mouseDown (windowEvent (w, panel, down, down, false));

    // Twelve equal steps, each followed by a 10 ms pump, so the window's timers and animations run
    // during the drag as they would with a real mouse.
    const int steps = 12;
    for (int i = 1; i <= steps; ++i)
    {
        panel.mouseDrag (windowEvent (w, panel, down + juce::Point<float> (dx * (float) i / steps, 0.0f), down, true));
        pump (10);
        // The callback runs once, after step 6 of 12.
        if (i == steps / 2 && during)
            during();
    }

    // The release lands at the full offset dx from the press.
    panel.mouseUp (windowEvent (w, panel, down + juce::Point<float> (dx, 0.0f), down, true));
}

std::string toString (const Order& order)
{
    std::string s;
    for (int id : order)
        s += std::to_string (id) + ' ';
    return s;
}
} // namespace

TEST_F (EditorFixture, DragCommitsTheSameOrderToProcessorEngineAndPanels)
{
    openEditor();
    auto& w = window();

    // The compressor's left edge goes from 25 to 25 + 287 = 312, which is slotX (3); the slot
    // model gives the same order for that drop.
    drag (w, w.getModule (0), 287.0f);   // compressor to the boundary of slot 3
    pump (250);

    const Order expected { 1, 2, 0, 3, 4, 5 };
    EXPECT_EQ (toString (processor->getModuleOrder()), toString (expected));
    EXPECT_EQ (toString (w.getSlots().getDisplayedOrder()), toString (expected));
    processOneBlock();
    ASSERT_NE (processor->getEngine(), nullptr);
    // The engine's order is checked only after one block, because the engine takes over pending
    // order changes in processBlock.
    EXPECT_EQ (toString (processor->getEngine()->moduleOrder), toString (expected));

    // Panels sit at 25 + 104 per slot, so 1, 2 and 0 take 25, 129 and 233; the 210-wide vinyl
    // pushes the sampler to 441 + 210 = 651.
    const int expectedX[] = { 233, 25, 129, 337, 441, 651 };
    for (int id = 0; id < 6; ++id)
        EXPECT_EQ (w.getModule (id).getX(), expectedX[id]) << "panel " << id;
    // The drop indicator must be hidden once the drag has been committed.
    EXPECT_FALSE (w.getIndicator().isVisible());

    // The next refresh moves nothing.
    pump (120);
    EXPECT_EQ (w.getModule (0).getX(), 233);
}

TEST_F (EditorFixture, VinylDraggedToTheFrontPushesTheOthersRight)
{
    openEditor();
    auto& w = window();

    drag (w, w.getModule (4), -330.0f);   // vinyl from x 441 to 111: the boundary of slot 1
    pump (250);

    EXPECT_EQ (toString (processor->getModuleOrder()), "0 4 1 2 3 5 ");
    // The vinyl moves to 129 and is 210 wide, so distortion, the next panel after it, starts at
    // 129 + 210 = 339.
    EXPECT_EQ (w.getModule (1).getX(), 339);
    EXPECT_EQ (w.getModule (4).getX(), 129);
}

TEST_F (EditorFixture, NothingMovesWhenModulesMayNotMove)
{
    // With moving switched off, a 600 px drag of the sampler must leave both the order and its x
    // of 651 unchanged.
    processor->allowModulesToMove = false;
    openEditor();
    auto& w = window();

    drag (w, w.getModule (5), -600.0f);
    pump (150);

    EXPECT_EQ (toString (processor->getModuleOrder()), "0 1 2 3 4 5 ");
    EXPECT_EQ (w.getModule (5).getX(), 651);
    EXPECT_FALSE (w.getIndicator().isVisible());
}

TEST_F (EditorFixture, AnOrderChangeDuringADragIsIgnored)
{
    openEditor();
    auto& w = window();

    // 651 - 626 = 25 is the row's left edge, so the sampler lands first; an order set by the
    // processor half way through must not reach the displayed row.
    drag (w, w.getModule (5), -626.0f, [this, &w]
          {
              processor->setModuleOrder ({ 3, 2, 1, 0, 4, 5 });
              pump (150);
              EXPECT_NE (toString (w.getSlots().getDisplayedOrder()), "3 2 1 0 4 5 ");
          });
    pump (250);

    // After the release the drag's result, built from the row as it stood before, replaces the
    // order set during the drag.
    EXPECT_EQ (toString (processor->getModuleOrder()), "5 0 1 2 3 4 ");
    EXPECT_EQ (toString (w.getSlots().getDisplayedOrder()), "5 0 1 2 3 4 ");
}

TEST_F (EditorFixture, PanelsFollowTheProcessorsOrder)
{
    openEditor();
    auto& w = window();

    ASSERT_TRUE (processor->setModuleOrder ({ 5, 4, 3, 2, 1, 0 }));
    // 700 ms lets the panels reach their new places: 5 at 25, the vinyl at 129, then 339, 443, 547
    // and 651.
    pump (700);

    EXPECT_EQ (toString (w.getSlots().getDisplayedOrder()), "5 4 3 2 1 0 ");
    const int expectedX[] = { 651, 547, 443, 339, 129, 25 };
    for (int id = 0; id < 6; ++id)
        EXPECT_EQ (w.getModule (id).getX(), expectedX[id]) << "panel " << id;

    // An order that is no permutation never reaches the processor, so the row stays.
    EXPECT_FALSE (processor->setModuleOrder ({ 4, 4, 0, 1, 2, 3 }));
    pump (120);
    EXPECT_EQ (toString (w.getSlots().getDisplayedOrder()), "5 4 3 2 1 0 ");
}

TEST_F (EditorFixture, OpeningAndClosingWhileAudioRunsNeverStopsTheAudio)
{
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    // A second thread calls processBlock without pause, as a host would, while the message thread
    // opens and closes editors.
    std::thread audio ([this, &stop, &blocks]
                       {
                           juce::AudioBuffer<float> buffer (2, 256);
                           juce::MidiBuffer midi;
                           while (! stop.load())
                           {
                               buffer.clear();
                               processor->processBlock (buffer, midi);
                               blocks.fetch_add (1);
                           }
                       });

    // A round counts as stalled if no block finished while the editor was opened, locked with
    // "LockParameterAll" and closed; up to four such rounds out of 50 are allowed.
    int stalledRounds = 0;
    for (int i = 0; i < 50; ++i)
    {
        const int before = blocks.load();
        openEditor();
        pump (5);
        window().actionListenerCallback ("LockParameterAll");
        closeEditor();
        pump (2);
        if (blocks.load() == before)
            ++stalledRounds;
    }

    stop.store (true);
    audio.join();

    EXPECT_GT (blocks.load(), 50);
    EXPECT_LT (stalledRounds, 5) << "the audio thread made no progress while editors opened and closed";
    // No component may remain on the desktop, so every editor that was opened has gone again.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
}
