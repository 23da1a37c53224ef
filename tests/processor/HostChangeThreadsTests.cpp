// The wrappers tell a host's parameter changes from the user's by the thread they are applied on:
// while the audio thread applies the host's, a change the user makes on another thread still goes
// out to the host.
#include "processor/HostChangeThreads.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace
{
/** Runs `inside` on a new thread within a scope, while the calling thread runs `meanwhile`. */
template <typename Inside, typename Meanwhile>
void whileAnotherThreadApplies (HostChangeThreads& threads, Inside inside, Meanwhile meanwhile)
{
    std::promise<void> entered, checked;
    std::thread applying ([&]
    {
        {
            const HostChangeThreads::Scope scope (threads);
            inside();
            entered.set_value();
            checked.get_future().wait();
        }
    });
    entered.get_future().wait();
    meanwhile();
    checked.set_value();
    applying.join();
}
} // namespace

TEST (Concurrency, OnlyTheThreadApplyingAHostChangeIsMarked)
{
    HostChangeThreads threads;
    bool markedInside = false, markedElsewhere = true;
    whileAnotherThreadApplies (threads,
                               [&] { markedInside = threads.includesCallingThread(); },
                               [&] { markedElsewhere = threads.includesCallingThread(); });
    EXPECT_TRUE (markedInside);
    EXPECT_FALSE (markedElsewhere) << "a change made meanwhile on another thread must still reach the host";

    std::thread ([&] { EXPECT_FALSE (threads.includesCallingThread()) << "the mark ends with its scope"; }).join();
}

TEST (Concurrency, ANestedHostChangeKeepsTheOuterMark)
{
    HostChangeThreads threads;
    const HostChangeThreads::Scope outer (threads);
    {
        const HostChangeThreads::Scope inner (threads);
        EXPECT_TRUE (threads.includesCallingThread());
    }
    EXPECT_TRUE (threads.includesCallingThread()) << "the inner scope ended";
}

// More threads than the table holds: the extra one goes unmarked (its change is echoed), no other
// thread's mark is lost, and a freed slot serves again.
TEST (Concurrency, AFullTableLeavesAnExtraThreadUnmarked)
{
    HostChangeThreads threads;
    std::vector<std::thread> holders;
    std::promise<void> release;
    const auto released = release.get_future().share();
    std::vector<std::promise<void>> entered (HostChangeThreads::capacity);
    for (auto& e : entered)
        holders.emplace_back ([&threads, &e, released]
        {
            const HostChangeThreads::Scope scope (threads);
            e.set_value();
            released.wait();
        });
    for (auto& e : entered)
        e.get_future().wait();

    std::thread ([&]
    {
        const auto slot = threads.enter();
        EXPECT_EQ (slot, -1);
        EXPECT_FALSE (threads.includesCallingThread());
        threads.leave (slot);
    }).join();

    release.set_value();
    for (auto& h : holders)
        h.join();

    std::thread ([&]
    {
        const HostChangeThreads::Scope scope (threads);
        EXPECT_TRUE (threads.includesCallingThread()) << "slots are free again";
    }).join();
}
