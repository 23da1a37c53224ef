/*
 * Sets up what the benchmarks run against: a temporary folder that MORROWTONE_DOCUMENTS points at,
 * maker settings written into it, a wait for the processor's shared skin, and a loopback listener
 * thread that accepts connections and keeps them open without replying.
 */
#include "BenchSupport.h"

#include "processor/GrainfoldProcessor.h"
#include "vellum/SharedData.h"

#include <cstdlib>

namespace
{
constexpr int maxHeldConnections = 64;
constexpr int acceptWaitMs = 50;

juce::File& rootFolder()
{
    static juce::File root;
    return root;
}
} // namespace

namespace benchsupport
{
void createSettingsRoot()
{
    // createTempFile only picks an unused name, so the next call is what makes the folder.
    rootFolder() = juce::File::createTempFile ("grainfold-bench");
    rootFolder().createDirectory();
    ::setenv ("MORROWTONE_DOCUMENTS", rootFolder().getFullPathName().toRawUTF8(), 1);
    // Notifications start off, so a benchmark makes a connection only after it writes them on.
    writeMakerSettings (false);
}

void removeSettingsRoot()
{
    rootFolder().deleteRecursively();
}

void writeMakerSettings (bool notificationsOn)
{
    auto file = rootFolder().getChildFile ("Morrowtone/Settings/Morrowtone.mws");
    file.getParentDirectory().createDirectory();
    juce::XmlElement settings ("MORROWTONE_GLOBAL_SETTINGS");
    settings.setAttribute (juce::Identifier ("MW-pn1"), notificationsOn ? 1 : 0);
    settings.writeTo (file, {});
}

void waitForSkin (GrainfoldProcessor& processor)
{
    processor.getSharedData().waitUntilReady (-1);
}

SilentServer::SilentServer() : juce::Thread ("SilentServer")
{
    listening = listener.createListener (port, "127.0.0.1");
    if (listening)
        startThread();
}

SilentServer::~SilentServer()
{
    // Waiting with no timeout still returns, because run checks threadShouldExit at least every
    // acceptWaitMs.
    stopThread (-1); // the accept wait below is short
    listener.close();
}

void SilentServer::run()
{
    while (! threadShouldExit())
    {
        if (listener.waitUntilReady (true, acceptWaitMs) != 1)
            continue;
        if (auto* connection = listener.waitForNextConnection())
        {
            held.add (connection);
            // Holding the sockets keeps each connection open; past 64, the oldest is deleted.
            if (held.size() > maxHeldConnections)
                held.remove (0);
        }
    }
}
} // namespace benchsupport
