// A processor with its editor open, in-process, for the editor tests: messages are pumped by hand
// (timers and animations need the message loop), mouse events are made synthetically.
#pragma once

#include "common/SkinReady.h"
#include "common/TestEnvironment.h"
#include "editor/GrainfoldEditor.h"
#include "editor/GrainfoldPluginWindow.h"
#include "processor/GrainfoldProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <memory>

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace editortest
{
/** Runs the message loop for about ms milliseconds. */
inline void pump (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        juce::Thread::sleep (2);
    } while (juce::Time::getMillisecondCounter() < end);
}

/** A mouse event as the component would receive it, at a position in its own coordinates. */
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, int clicks = 1,
                                    juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier,
                                    bool dragged = false, juce::Point<float> downPosition = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                             dragged ? downPosition : position, now, clicks, dragged);
}

inline juce::String productSetting (GrainfoldProcessor& p, const char* key)
{
    const juce::File file (p.identity.getProductSettingsFile());
    if (! file.existsAsFile())
        return {};
    auto xml = juce::parseXML (file);
    return xml != nullptr ? xml->getStringAttribute (key) : juce::String();
}

struct EditorFixture : public ::testing::Test
{
    void SetUp() override
    {
        testenv::resetSettingsRoot();
        processor = std::make_unique<GrainfoldProcessor>();
        processor->prepareToPlay (48000.0, 256);
        ASSERT_TRUE (testenv::waitForSkin (processor->getSharedData()));
    }

    void TearDown() override
    {
        closeEditor();
        processor.reset();
    }

    GrainfoldEditor& openEditor()
    {
        editor.reset (dynamic_cast<GrainfoldEditor*> (processor->createEditor()));
        return *editor;
    }

    void closeEditor()
    {
        if (editor != nullptr)
            processor->editorBeingDeleted (editor.get());
        editor.reset();
    }

    GrainfoldPluginWindow& window() { return *editor->getPluginWindow(); }

    /** Runs one block, so the engine takes over pending parameter and order changes. */
    void processOneBlock()
    {
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    std::unique_ptr<GrainfoldProcessor> processor;
    std::unique_ptr<GrainfoldEditor> editor;
};
} // namespace editortest
