/*
 * Backs every in-process fuzz target with one session: a private temporary settings root that the
 * environment variable points to, JUCE's GUI initialiser, and a processor and notification feed,
 * each made lazily on first use. initialise must run first. It sets the root that every
 * settings-file path is built from and writes the maker-wide file, then starts JUCE and registers
 * the take-down. On exit, take-down destroys the objects, delivers leftover messages, stops JUCE
 * and deletes the folder, in that order.
 */
#include "FuzzSupport.h"

#include "notifications/PluginNotifications.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
struct Session
{
    juce::File root;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<GrainfoldProcessor> processor;
    std::unique_ptr<vellum::PluginNotifications> feed;
};

Session& session()
{
    // A function-local static, built on first call, so every function here shares one session.
    static Session s;
    return s;
}

// Runs before the statics that JUCE made while starting are destroyed.
void takeDown()
{
    auto& s = session();
    // Processor and feed go first, their leftover messages are delivered while JUCE still runs,
    // and only then is JUCE stopped and the folder removed.
    s.processor.reset();
    s.feed.reset();
    fuzzsupport::dispatchPendingMessages();
    s.juce.reset();
    s.root.deleteRecursively();
}
} // namespace

void fuzzsupport::initialise()
{
    auto& s = session();
    // A second call returns at once, so calling this more than once is harmless.
    if (s.juce != nullptr)
        return;

    auto pattern = (juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("grainfold-fuzz-XXXXXX").getFullPathName()).toStdString();
    // mkdtemp replaces the XXXXXX in place, so pattern holds the created folder's name afterwards;
    // if it fails, the run aborts.
    if (::mkdtemp (pattern.data()) == nullptr)
    {
        std::fprintf (stderr, "cannot create a temporary settings root from %s\n", pattern.c_str());
        std::abort();
    }

    // The root must be set before writeQuietMakerSettings, whose path is built from documentsRoot.
    s.root = juce::File (pattern);
    ::setenv ("MORROWTONE_DOCUMENTS", pattern.c_str(), 1);
    writeQuietMakerSettings();

    s.juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    // Registered after JUCE has started, so this handler runs before the statics JUCE made during
    // start-up are destroyed.
    std::atexit (takeDown);
}

juce::File fuzzsupport::documentsRoot()       { return session().root; }
juce::File fuzzsupport::makerSettingsFile()   { return documentsRoot().getChildFile ("Morrowtone/Settings/Morrowtone.mws"); }
juce::File fuzzsupport::productSettingsFile() { return documentsRoot().getChildFile ("Morrowtone/Settings/Grainfold.mws"); }
juce::File fuzzsupport::presetsFolder()       { return documentsRoot().getChildFile ("Morrowtone/Presets/Grainfold"); }

void fuzzsupport::writeQuietMakerSettings()
{
    const auto file = makerSettingsFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<MORROWTONE_GLOBAL_SETTINGS MW-pn1=\"0\"/>\r\n");
}

GrainfoldProcessor& fuzzsupport::processor()
{
    auto& s = session();
    if (s.processor == nullptr)
        s.processor = std::make_unique<GrainfoldProcessor>();
    return *s.processor;
}

vellum::PluginNotifications& fuzzsupport::feed()
{
    // Never started: no request is ever made.
    auto& s = session();
    if (s.feed == nullptr)
        s.feed = std::make_unique<vellum::PluginNotifications> ("grainfold");
    return *s.feed;
}

juce::File fuzzsupport::notificationCacheFile()
{
    // Computed on the first call and kept for the rest of the run.
    static const juce::File cache (ProductIdentity (JucePlugin_Name, JucePlugin_Manufacturer).getNotificationCacheFile());
    return cache;
}

void fuzzsupport::dispatchPendingMessages()
{
    // With true, the call returns false as soon as the queue is empty, so the loop stops instead
    // of blocking.
    while (juce::dispatchNextMessageOnSystemQueue (true)) {}
}

juce::String fuzzsupport::textOf (const uint8_t* data, size_t size)
{
    // The std::string copy puts a terminating NUL after the bytes; the explicit length still stops
    // at size even when the input contains NUL bytes.
    const std::string terminated (reinterpret_cast<const char*> (data), size);
    return juce::String::fromUTF8 (terminated.c_str(), (int) terminated.size());
}

juce::MemoryBlock fuzzsupport::blockOf (const uint8_t* data, size_t size)
{
    return juce::MemoryBlock (data, size);
}

juce::MemoryBlock fuzzsupport::contentsOf (const juce::File& file)
{
    juce::MemoryBlock block;
    if (file.existsAsFile())
        file.loadFileAsData (block);
    return block;
}
