// The threads that are applying parameter changes a host sent, so that the listener those changes
// reach on the same thread can tell them from the user's and not echo them back to the host. A
// thread_local flag would be simpler, but a loaded module's thread_local is allocated on a thread's
// first touch (lazily by glibc, always by MinGW's emulated TLS), and the audio thread must not
// allocate. This is a fixed table of thread ids instead: lock-free, nothing allocated.
#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

class HostChangeThreads
{
public:
    /** Marks the calling thread; the result is for leave(). A thread already marked (a change made
        while applying one) is not marked twice. Should every slot be taken, the thread goes unmarked
        and its change is echoed, which costs the host a redundant event and nothing more. */
    int enter() noexcept;
    void leave (int slot) noexcept;

    bool includesCallingThread() const noexcept;

    /** Marks the calling thread for the scope's life. */
    class Scope
    {
    public:
        explicit Scope (HostChangeThreads& t) noexcept : threads (t), slot (t.enter()) {}
        ~Scope() { threads.leave (slot); }

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        HostChangeThreads& threads;
        const int slot;
    };

    // More than the threads any host runs into one module's parameter changes at once.
    static constexpr int capacity = 64;

private:
    std::array<std::atomic<juce::Thread::ThreadID>, capacity> slots {};
};
