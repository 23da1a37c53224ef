// Resident size of a process holding some instances, with their editors closed or open:
//   grainfold_memory <instances> <editors 0|1> [maximum block, 512 by default]
// prints one line "instances N editors E block B prepare_ms T rss_kib K", T the longest prepareToPlay
// (at 48 kHz, for maximum block B). Editors need a display (xvfb-run). Run once per case: a process
// that has freed memory rarely hands it back, so cases must not share a process.
#include "../BenchSupport.h"

#include "processor/GrainfoldProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <dlfcn.h>
#include <memory>
#include <vector>

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace
{
constexpr int settleMs = 500; // editors paint and their first timers fire

juce::int64 residentKib()
{
    const auto status = juce::File ("/proc/self/status").loadFileAsString();
    for (const auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    return -1;
}

// JUCE installs its forgiving X error handler only in stand-alone apps, and a bare Xvfb lacks atoms
// JUCE sets on its windows: without this, putting an editor on screen ends the process.
void forgiveXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}

void pump (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
    {
        while (juce::dispatchNextMessageOnSystemQueue (true)) {}
        juce::Thread::sleep (5);
    }
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3 && argc != 4)
    {
        std::fprintf (stderr, "usage: %s <instances> <editors 0|1> [maximum block]\n", argv[0]);
        return 2;
    }
    const int instances = juce::jmax (1, atoi (argv[1]));
    const bool editors = atoi (argv[2]) != 0;
    const int maximumBlock = argc == 4 ? juce::jmax (1, atoi (argv[3])) : 512;

    benchsupport::createSettingsRoot();
    {
        juce::ScopedJuceInitialiser_GUI juce;
        std::vector<std::unique_ptr<GrainfoldProcessor>> processors;
        std::vector<std::unique_ptr<juce::AudioProcessorEditor>> open;

        for (int i = 0; i < instances; ++i)
            processors.push_back (std::make_unique<GrainfoldProcessor>());
        benchsupport::waitForSkin (*processors.front()); // so no decode runs beside the prepares

        double longestPrepareMs = 0.0;
        for (auto& p : processors)
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            p->prepareToPlay (48000.0, maximumBlock);
            longestPrepareMs = juce::jmax (longestPrepareMs, juce::Time::getMillisecondCounterHiRes() - start);
        }

        if (editors)
            forgiveXErrors();
        if (editors)
            for (auto& p : processors)
            {
                open.emplace_back (p->createEditor());
                open.back()->addToDesktop (0);
                open.back()->setVisible (true);
            }
        pump (settleMs);

        std::printf ("instances %d editors %d block %d prepare_ms %.1f rss_kib %lld\n", instances, editors ? 1 : 0,
                     maximumBlock, longestPrepareMs, (long long) residentKib());

        for (size_t i = 0; i < open.size(); ++i)
            processors[i]->editorBeingDeleted (open[i].get());
        open.clear();
        processors.clear();
    }
    benchsupport::removeSettingsRoot();
    return 0;
}
