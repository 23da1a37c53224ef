// A hosted process call, JUCE's VST3 glue included, must allocate nothing.
#include "HostedPlugin.h"

#include "common/AllocationCounter.h"

using namespace grainfold::test;

TEST (Vst3Host, HostedProcessAllocatesNothing)
{
    for (int in : { 1, 2 })
    {
        auto plugin = loadPlugin (48000.0, 512);
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (plugin->setBusesLayout (hostLayout (in, 2)));
        plugin->prepareToPlay (48000.0, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        fillSignal (buffer, 0);
        plugin->processBlock (buffer, midi); // first call may set up the host side's own buffers

        allocationcounter::CountedScope counted;
        for (int k = 0; k < 20; ++k)
        {
            fillSignal (buffer, k * 512);
            plugin->processBlock (buffer, midi);
        }
        EXPECT_EQ (counted.count(), 0) << in << " input channel(s)";
    }
}
