// Helpers shared by the settings, state, preset and hostile-input tests.
#pragma once

#include "common/TestEnvironment.h"
#include "common/Watchdog.h"
#include "processor/GrainfoldProcessor.h"
#include "processor/Platform.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace settingstest
{
inline juce::File golden (const char* name)
{
    return juce::File (GRAINFOLD_SOURCE_DIR).getChildFile ("tests/processor/golden").getChildFile (name);
}

inline juce::File presetsFolder()
{
    return testenv::documentsRoot().getChildFile ("Morrowtone/Presets/Grainfold");
}

inline juce::File productSettingsFile()
{
    return testenv::documentsRoot().getChildFile ("Morrowtone/Settings/Grainfold.mws");
}

inline std::vector<float> valuesOf (const GrainfoldProcessor& p)
{
    std::vector<float> values;
    for (int i = 0; i < FloatParameter::numParameters; ++i)
        values.push_back (p.getParameterAt (i)->getValue());
    return values;
}

inline void setAll (GrainfoldProcessor& p, float seed)
{
    for (int i = 0; i < FloatParameter::numParameters; ++i)
        p.getParameterAt (i)->setValue (std::fmod (seed + 0.137f * (float) i, 1.0f));
}

/** The settings element as text, with attributes replaced or (for a value of "-") removed. */
inline juce::String settingsText (GrainfoldProcessor& p, std::initializer_list<std::pair<const char*, const char*>> changes = {})
{
    auto element = p.createSettingsXml();
    for (const auto& [name, value] : changes)
    {
        if (juce::String (value) == "-")
            element.removeAttribute (name);
        else
            element.setAttribute (name, value);
    }
    return element.toString();
}

/** Frames text as a host's state chunk, the way copyXmlToBinary does. */
inline juce::MemoryBlock frameState (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt (0x21324356);
    out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

struct RecordingClipboard final : platform::Clipboard
{
    RecordingClipboard()  { platform::setClipboard (this); }
    ~RecordingClipboard() override { platform::setClipboard (nullptr); }

    void copyText (const juce::String& t) override { text = t; ++copies; }
    juce::String getText() override                { return text; }

    juce::String text;
    int copies = 0;
};

/** Runs the function on a thread with a 1 MB stack (Windows' default for a host's threads) and
    waits for it; a function that never returns stops the binary through the watchdog. */
inline void runOnSmallStack (std::function<void()> work)
{
    struct SmallStackThread final : juce::Thread
    {
        explicit SmallStackThread (std::function<void()> w) : juce::Thread ("small stack", 1024 * 1024), fn (std::move (w)) {}
        void run() override { fn(); }
        std::function<void()> fn;
    };

    const Watchdog watchdog ("work on a small stack");
    SmallStackThread thread (std::move (work));
    ASSERT_TRUE (thread.startThread());
    thread.waitForThreadToExit (-1);
}

/** Every test starts from a fresh settings root. */
struct SettingsRootTest : ::testing::Test
{
    void SetUp() override { testenv::resetSettingsRoot(); }
    void TearDown() override { testenv::resetSettingsRoot(); }
};
} // namespace settingstest
