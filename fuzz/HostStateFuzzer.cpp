// Host state: the bytes a host hands back to setStateInformation, as they stand, then a preset
// loaded from the presets folder under a file name as the file system hands it over. Whatever the
// processor holds afterwards, taken or not, it saves as a state that a second processor takes
// again and saves byte for byte the same: an input after which that fails stops the run.
// Input: a 16-bit big-endian length, that many bytes of file name (none: no preset is loaded),
// then the state.
#include "FuzzSupport.h"

#include <algorithm>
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
    if (size < 2)
        return 0;

    const auto nameLength = std::min ((size_t) ((data[0] << 8) | data[1]), size - 2);
    const auto* name = data + 2;
    const auto* state = name + nameLength;

    auto& first = fuzzsupport::processor();
    first.setStateInformation (state, (int) (size - 2 - nameLength));

    if (nameLength > 0)
        first.loadPresetFile (fuzzsupport::presetsFolder().getFullPathName() + "/" + fuzzsupport::textOf (name, nameLength));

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
