// A hosted process call, JUCE's VST3 glue included, must allocate nothing: with audio, and with
// the host's parameter changes in a flush, active or not, from the first call on a thread.
#include "HostedProcessor.h"

#include "common/HeapCallCounter.h"

#include <thread>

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

// A host may run each call on any thread of a pool. The first call on a new thread, carrying a
// parameter change, makes no heap call, the C library's own included (counted inside the call
// only): with audio, refused for its buffers, and as a flush.
TEST (Vst3Host, FirstCallOnANewThreadMakesNoHeapCall)
{
    constexpr int masterGain = 24;
    struct Case { const char* name; void (*form) (HostBlock&); Steinberg::tresult answer; double gain; };
    const Case cases[] = {
        { "512 samples", [] (HostBlock&) {}, Steinberg::kResultTrue, 0.25 },
        { "refused for a null output channel", [] (HostBlock& b) { b.outPointers[0] = nullptr; }, Steinberg::kInvalidArgument, 0.75 },
        { "flush", [] (HostBlock& b) { b.data.numSamples = 0; }, Steinberg::kResultTrue, 0.5 },
    };

    RawPlugin raw;
    ASSERT_TRUE (raw.ok());
    raw.start (48000.0, 512);
   #if defined(_WIN32)
    ASSERT_TRUE (allocationcounter::countHeapCallsOf (GetModuleHandleA ("Grainfold.vst3")));
   #endif

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HostParameterChange change (raw.parameterId (masterGain), c.gain);
        HostBlock block (512);
        c.form (block);
        block.data.inputParameterChanges = &change;

        Steinberg::tresult answer = Steinberg::kInternalError;
        int heapCalls = -1;
        std::thread ([&]
        {
            allocationcounter::CountedHeapScope counted;
            answer = raw.processor->process (block.data);
            heapCalls = counted.count();
        }).join();

        EXPECT_EQ (heapCalls, 0);
        EXPECT_EQ (answer, c.answer);
        EXPECT_EQ (processorValueOf (*raw.plugin, "MasterGain"), c.gain) << "the change applies";
    }
}
