// The editor of the built plug-in, opened through the VST3 host as a DAW opens it.
#include "HostedPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <thread>

// Three rounds each open the editor through the host and expect the 900 x 445 base size, so a
// reopened editor must match the first one.
TEST (Vst3Host, EditorOpensAndClosesAtItsBaseSize)
{
    auto plugin = grainfold::test::loadPlugin();
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->hasEditor());

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 900);
        EXPECT_EQ (editor->getHeight(), 445);
        // The plug-in is told the editor is going before the unique_ptr deletes it at the end of
        // the round.
        plugin->editorBeingDeleted (editor.get());
    }
}

TEST (Vst3Host, EditorOpenedAndClosedWhileAudioRuns)
{
    auto plugin = grainfold::test::loadPlugin (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    plugin->prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int k = 0; running.load(); ++k)
        {
            grainfold::test::fillSignal (buffer, k * 256);
            plugin->processBlock (buffer, midi);
            // Once any block has a non-finite sample, this stays false; only the audio thread
            // writes it.
            finite = finite.load() && grainfold::test::allFinite (buffer);
            ++blocks;
        }
    });

    for (int round = 0; round < 20; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // With round below 20, round % 26 is just round, so parameters 0 to 19 each change once,
        // from this thread while audio runs.
        plugin->getParameters()[round % 26]->setValueNotifyingHost (0.3f);
        plugin->editorBeingDeleted (editor.get());
    }

    // Waits for ten more blocks after the last editor closed, then stops the thread and joins it
    // before reading the result.
    const int before = blocks.load();
    while (blocks.load() < before + 10)
        std::this_thread::yield();
    running = false;
    audio.join();
    EXPECT_TRUE (finite.load());
}
