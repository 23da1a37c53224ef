// What the patched VST3 wrapper (our copy of JUCE's) asks of the processor. The wrapper cannot
// include our headers, so it declares these and the plug-in defines them here.
#include "GrainfoldProcessor.h"
#include "HostChangeThreads.h"

bool grainfoldVst3LoadOwnState (juce::AudioProcessor& processor, const void* data, int sizeInBytes)
{
    auto* grainfold = dynamic_cast<GrainfoldProcessor*> (&processor);
    return grainfold != nullptr && grainfold->loadOwnState (data, sizeInBytes);
}

bool grainfoldVst3IsUsableSampleRate (double rate) noexcept
{
    return GrainfoldProcessor::isUsableSampleRate (rate);
}

int grainfoldVst3LargestBlock() noexcept
{
    return GrainfoldProcessor::largestEngineBlock;
}

// One table for the module, as JUCE's flag was one per thread for the module.
static HostChangeThreads vst3HostChanges;

int grainfoldVst3EnterHostChange() noexcept
{
    return vst3HostChanges.enter();
}

void grainfoldVst3LeaveHostChange (int slot) noexcept
{
    vst3HostChanges.leave (slot);
}

bool grainfoldVst3IsInHostChange() noexcept
{
    return vst3HostChanges.includesCallingThread();
}
