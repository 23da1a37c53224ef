// The editor of the built plug-in, opened through the VST3 host as a DAW opens it.
#include "HostedPlugin.h"

#include <juce_gui_basics/juce_gui_basics.h>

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
        plugin->editorBeingDeleted (editor.get());
    }
}
