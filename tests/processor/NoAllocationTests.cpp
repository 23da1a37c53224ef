// processBlock must not allocate: a counting global allocator watches the audio call.
#include "ProcessorFixture.h"

#include "common/AllocationCounter.h"

using namespace grainfold::test;
using P = FloatParameter;

TEST (NoAllocation, ProcessBlockAllocatesNothing)
{
    struct Case { int in, out, block; };
    for (const auto c : { Case { 2, 2, 512 }, Case { 1, 2, 256 }, Case { 1, 1, 64 } })
    {
        auto p = makeProcessor (48000.0, c.block, c.in, c.out);
        juce::AudioBuffer<float> buffer (c.out, c.block * 3); // oversize blocks run in slices
        juce::MidiBuffer midi;
        buffer.clear();

        allocationcounter::CountedScope counted;
        for (int k = 0; k < 50; ++k)
        {
            // Automation, order changes and bypass toggles between blocks, as a host sends them.
            p->getParameterAt (k % 26)->setValue ((float) (k % 7) / 6.0f);
            p->setModuleOrder ({ k % 6, (k + 1) % 6, (k + 2) % 6, (k + 3) % 6, (k + 4) % 6, (k + 5) % 6 });
            p->processBlock (buffer, midi);
        }

        EXPECT_EQ (counted.count(), 0) << c.in << "->" << c.out;
    }
}
