// What the patched VST3 wrapper (our copy of JUCE's) asks of the processor. The wrapper cannot
// include our headers, so it declares these and the plug-in defines them here.
#include "GrainfoldProcessor.h"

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
