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

#if JUCE_WINDOWS
 #include <windows.h>
#endif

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

#if JUCE_WINDOWS
namespace wine
{
/** The Unix path of a file when running under Wine, else an empty text. */
inline juce::String unixPath (const juce::File& file)
{
    using ToUnix = char* (CDECL*) (LPCWSTR);
    const auto toUnix = (ToUnix) (void*) GetProcAddress (GetModuleHandleW (L"kernel32.dll"), "wine_get_unix_file_name");
    if (toUnix == nullptr)
        return {};

    char* path = toUnix (file.getFullPathName().toWideCharPointer());
    const auto text = juce::String::fromUTF8 (path != nullptr ? path : "");
    HeapFree (GetProcessHeap(), 0, path);
    return text;
}

/** Starts a program of the machine Wine runs on; false when not under Wine. */
inline bool runUnixCommand (const juce::StringArray& command)
{
    if (unixPath (juce::File ("C:\\")).isEmpty())
        return false;

    juce::ChildProcess process;
    return process.start (command, 0);
}
} // namespace wine
#endif

/** Makes `link` a symbolic link to the folder `target`: a reparse point on Windows. Wine's
    CreateSymbolicLinkW makes nothing, while Wine shows a Unix symbolic link as a reparse point, so
    under Wine the link is made by the system's ln. */
inline bool makeFolderLink (const juce::File& link, const juce::File& target)
{
    if (target.createSymbolicLink (link, true) && platform::isLink (link))
        return true;

   #if JUCE_WINDOWS
    if (! wine::runUnixCommand ({ "Z:\\bin\\ln", "-s", wine::unixPath (target), wine::unixPath (link) }))
        return false;

    // Wine does not report the end of a Unix process it started: wait for the link itself.
    for (int i = 0; i < 100 && ! platform::isLink (link); ++i)
        juce::Thread::sleep (20);
   #endif

    return platform::isLink (link);
}

/** Removes a link made by makeFolderLink, leaving its target alone. */
inline void removeFolderLink (const juce::File& link)
{
   #if JUCE_WINDOWS
    // Wine removes the folder a Unix link points to, not the link: the link goes through rm.
    if (wine::runUnixCommand ({ "Z:\\bin\\rm", wine::unixPath (link) }))
    {
        for (int i = 0; i < 100 && platform::isLink (link); ++i)
            juce::Thread::sleep (20);
        return;
    }
   #endif

    link.deleteFile();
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
