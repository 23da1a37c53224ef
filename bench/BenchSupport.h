// Shared by the benchmarks: a temporary settings root (never the user's documents), the maker-wide
// notifications switch, a notification server on this machine that never answers, and a wait for
// the shared skin images.
#pragma once

#include <juce_core/juce_core.h>

class GrainfoldProcessor;

namespace benchsupport
{
/** Points MORROWTONE_DOCUMENTS at a new temporary folder, removed by removeSettingsRoot. */
void createSettingsRoot();
void removeSettingsRoot();

/** Writes the maker-wide settings with the notification feed on or off. */
void writeMakerSettings (bool notificationsOn);

/** Blocks until the processor's skin images are published (at once when they already are). */
void waitForSkin (GrainfoldProcessor& processor);

/** Takes the test build's notification port on 127.0.0.1, accepts every connection and never
    answers, so a fetch stays open until the processor that made it cancels it. */
class SilentServer : private juce::Thread
{
public:
    static constexpr int port = 38110; // the test build's notification address (source/CMakeLists.txt)

    SilentServer();
    ~SilentServer() override;

    bool isListening() const noexcept { return listening; }

private:
    void run() override;

    juce::StreamingSocket listener;
    juce::OwnedArray<juce::StreamingSocket> held;
    bool listening = false;
};
} // namespace benchsupport
