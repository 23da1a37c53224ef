// Replaces the global allocator with one that counts the allocations made by one thread while a
// CountedScope is open. Include it in exactly one source file of a test binary: it defines the
// replacement operators.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

namespace allocationcounter
{
inline std::atomic<bool> counting { false };
inline std::atomic<std::thread::id> countedThread;
inline std::atomic<int> allocations { 0 };

/** Counts this thread's allocations for the scope's life. */
struct CountedScope
{
    CountedScope()
    {
        countedThread.store (std::this_thread::get_id());
        allocations.store (0);
        counting.store (true);
    }
    ~CountedScope() { counting.store (false); }
    int count() const { return allocations.load(); }
};
} // namespace allocationcounter

// The replacements pair malloc with free throughout; GCC cannot see that across the two functions.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new (std::size_t size)
{
    using namespace allocationcounter;
    if (counting.load() && std::this_thread::get_id() == countedThread.load())
        allocations.fetch_add (1);
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[] (std::size_t size) { return operator new (size); }
// The nothrow forms too: a library's nothrow new must be freed by the delete defined here.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return operator new (size); }
    catch (const std::bad_alloc&) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
