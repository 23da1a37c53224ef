// A hosted process call, JUCE's VST3 glue included, must allocate nothing.
#include "HostedPlugin.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace
{
std::atomic<bool> counting { false };
std::atomic<std::thread::id> countedThread;
std::atomic<int> allocations { 0 };
} // namespace

// The replacements pair malloc with free throughout; GCC cannot see that across the two functions.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new (std::size_t size)
{
    if (counting.load() && std::this_thread::get_id() == countedThread.load())
        allocations.fetch_add (1);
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

        countedThread.store (std::this_thread::get_id());
        allocations.store (0);
        counting.store (true);
        for (int k = 0; k < 20; ++k)
        {
            fillSignal (buffer, k * 512);
            plugin->processBlock (buffer, midi);
        }
        counting.store (false);
        EXPECT_EQ (allocations.load(), 0) << in << " input channel(s)";
    }
}
