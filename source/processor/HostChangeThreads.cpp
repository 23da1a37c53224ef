#include "HostChangeThreads.h"

// Each slot holds a thread's id only while that thread is inside a change, so the calling thread
// finds its own id nowhere but in a slot it wrote itself; a thread's id can be reused only after
// it has ended, and with it its scopes.
int HostChangeThreads::enter() noexcept
{
    if (includesCallingThread())
        return -1;

    const auto self = juce::Thread::getCurrentThreadId();
    for (int i = 0; i < capacity; ++i)
    {
        juce::Thread::ThreadID empty = nullptr;
        if (slots[(size_t) i].compare_exchange_strong (empty, self, std::memory_order_relaxed))
            return i;
    }
    return -1;
}

void HostChangeThreads::leave (int slot) noexcept
{
    if (slot >= 0)
        slots[(size_t) slot].store (nullptr, std::memory_order_relaxed);
}

bool HostChangeThreads::includesCallingThread() const noexcept
{
    const auto self = juce::Thread::getCurrentThreadId();
    for (const auto& slot : slots)
        if (slot.load (std::memory_order_relaxed) == self)
            return true;
    return false;
}
