// Host state: the bytes a host hands back to setStateInformation, as they stand. Whatever the
// processor holds afterwards, taken or not, it saves as a state that a second processor takes
// again and saves byte for byte the same: an input after which that fails stops the run.
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
std::unique_ptr<GrainfoldProcessor> second;

// Registered after the shared support's own take-down, so it runs first.
void takeDownSecond() { second.reset(); }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzsupport::initialise();
    fuzzsupport::processor();
    second = std::make_unique<GrainfoldProcessor>();
    std::atexit (takeDownSecond);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& first = fuzzsupport::processor();
    first.setStateInformation (data, (int) size);

    juce::MemoryBlock saved;
    first.getStateInformation (saved);
    if (! second->loadOwnState (saved.getData(), (int) saved.getSize()))
    {
        std::fprintf (stderr, "a second instance refuses the state the first one saved (%d bytes)\n", (int) saved.getSize());
        std::abort();
    }

    juce::MemoryBlock savedAgain;
    second->getStateInformation (savedAgain);
    if (savedAgain != saved)
    {
        std::fprintf (stderr, "a second instance saves the state it took differently\n");
        std::abort();
    }

    fuzzsupport::dispatchPendingMessages();
    return 0;
}
