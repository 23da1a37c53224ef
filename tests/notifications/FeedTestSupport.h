// Shared by the feed and window tests: the notifications switch and the cache file under the test
// binary's temporary settings root.
#pragma once

#include "common/TestEnvironment.h"

#include <juce_core/juce_core.h>

namespace feedtest
{
inline juce::File cacheFile()
{
    return testenv::documentsRoot().getChildFile ("Morrowtone/Temp/News/Grainfold.mwn");
}

inline void switchNotifications (bool on)
{
    juce::XmlElement settings ("MORROWTONE_GLOBAL_SETTINGS");
    settings.setAttribute (juce::Identifier ("MW-pn1"), on ? 1 : 0);
    settings.writeTo (testenv::makerSettingsFile(), {});
}

/** A notice document as the server sends it. */
inline juce::String notice (const juce::String& version, const juce::String& kind,
                            const juce::String& tag = "MORROWTONE_NOTICES")
{
    return "<?xml version=\"1.0\"?>\n<" + tag + " version=\"" + version + "\" cls=\"" + kind + "\"/>\n";
}

/** Writes the cache as the feed would, last written hoursOld hours ago. */
inline void writeCache (const juce::String& text, double hoursOld = 0.0)
{
    cacheFile().getParentDirectory().createDirectory();
    cacheFile().replaceWithText (text, false, false, "\r\n");
    cacheFile().setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (hoursOld));
}
} // namespace feedtest
