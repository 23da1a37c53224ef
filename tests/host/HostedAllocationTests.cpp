// A hosted process call, JUCE's VST3 glue included, must allocate nothing: with audio, and with
// the host's parameter changes in a flush, active or not.
#include "HostedProcessor.h"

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

TEST (Vst3Host, ParameterChangesAllocateNothingActiveOrNot)
{
    constexpr int masterGain = 24;
    for (const bool active : { true, false })
    {
        RawPlugin raw;
        ASSERT_TRUE (raw.ok());
        raw.start (48000.0, 512);
        if (! active)
            ASSERT_EQ (raw.component->setActive (false), Steinberg::kResultOk);

        for (const double value : { 0.25, 0.75, 0.5 })
        {
            HostParameterChange change (raw.parameterId (masterGain), value);
            HostBlock withBuses (512), noBuses (512);
            withBuses.data.numSamples = noBuses.data.numSamples = 0;
            noBuses.data.numInputs = noBuses.data.numOutputs = 0;

            allocationcounter::CountedScope counted;
            for (auto* block : { &withBuses, &noBuses })
            {
                block->data.inputParameterChanges = &change;
                raw.processor->process (block->data);
            }
            EXPECT_EQ (counted.count(), 0) << (active ? "active" : "inactive") << ", value " << value;
        }
    }
}
