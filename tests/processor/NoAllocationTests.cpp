// processBlock must not allocate: a counting global allocator watches the audio call.
#include "ProcessorFixture.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
std::atomic<bool> counting { false };
std::atomic<std::thread::id> countedThread;
std::atomic<int> allocations { 0 };

void noteAllocation()
{
    if (counting.load() && std::this_thread::get_id() == countedThread.load())
        allocations.fetch_add (1);
}
} // namespace

// The replacements pair malloc with free throughout; GCC cannot see that across the two functions.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new (std::size_t size)
{
    noteAllocation();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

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

        countedThread.store (std::this_thread::get_id());
        allocations.store (0);
        counting.store (true);
        for (int k = 0; k < 50; ++k)
        {
            // Automation, order changes and bypass toggles between blocks, as a host sends them.
            p->getParameterAt (k % 26)->setValue ((float) (k % 7) / 6.0f);
            p->setModuleOrder ({ k % 6, (k + 1) % 6, (k + 2) % 6, (k + 3) % 6, (k + 4) % 6, (k + 5) % 6 });
            p->processBlock (buffer, midi);
        }
        counting.store (false);

        EXPECT_EQ (allocations.load(), 0) << c.in << "->" << c.out;
    }
}
