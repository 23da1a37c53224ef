// AllocationCounter's count, widened to the C heap: malloc, calloc, realloc and the aligned forms
// made by the counted thread, from any module. What the C library and its loader allocate for
// themselves (a loaded module's thread-local storage, made on a thread's first touch) never passes
// through operator new. Include it instead of AllocationCounter.h, in one source file of a binary.
// - Linux: the program's malloc family takes the place of the C library's for every module, the
//   loader included, and forwards to glibc's own. Under AddressSanitizer, which owns malloc, its
//   allocation hook counts instead.
// - Windows: no module's functions take the place of another's, so countHeapCallsOf points a
//   loaded module's imported malloc family at counting ones (its import table is patched).
// An operator new call is counted twice on Linux (once as itself, once as its malloc); the tests
// ask for none at all, so the figure is a floor on what was made.
#pragma once

#include "AllocationCounter.h"

#include <cstddef>
#include <cstring>

#if defined(_WIN32)
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#elif defined(__SANITIZE_ADDRESS__)
 #define GRAINFOLD_HEAP_HOOK 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define GRAINFOLD_HEAP_HOOK 1
 #endif
#endif

#if GRAINFOLD_HEAP_HOOK
 #include <sanitizer/allocator_interface.h>
#endif

namespace allocationcounter
{
#if defined(_WIN32)
// The counted thread by its system id: winpthreads' ids would allocate for a thread it did not make.
inline std::atomic<DWORD> countedWindowsThread { 0 };
#endif

inline void countHeapCall() noexcept
{
    if (! counting.load())
        return;
#if defined(_WIN32)
    if (GetCurrentThreadId() == countedWindowsThread.load())
        allocations.fetch_add (1);
#else
    if (std::this_thread::get_id() == countedThread.load())
        allocations.fetch_add (1);
#endif
}

/** A CountedScope that also counts the C heap calls of this thread. */
struct CountedHeapScope : CountedScope
{
    CountedHeapScope()
    {
#if defined(_WIN32)
        countedWindowsThread.store (GetCurrentThreadId());
#endif
    }
};

#if defined(_WIN32)
namespace detail
{
inline void* (*originalMalloc) (size_t) = nullptr;
inline void* (*originalCalloc) (size_t, size_t) = nullptr;
inline void* (*originalRealloc) (void*, size_t) = nullptr;
inline void* (*originalAlignedMalloc) (size_t, size_t) = nullptr;

inline void* countedMalloc (size_t n) { countHeapCall(); return originalMalloc (n); }
inline void* countedCalloc (size_t n, size_t s) { countHeapCall(); return originalCalloc (n, s); }
inline void* countedRealloc (void* p, size_t n) { countHeapCall(); return originalRealloc (p, n); }
inline void* countedAlignedMalloc (size_t n, size_t a) { countHeapCall(); return originalAlignedMalloc (n, a); }

template <typename Function>
void redirect (ULONG_PTR& slot, Function*& original, Function* counted)
{
    if (reinterpret_cast<Function*> (slot) == counted)
        return;
    original = reinterpret_cast<Function*> (slot);
    DWORD protection = 0;
    VirtualProtect (&slot, sizeof (slot), PAGE_READWRITE, &protection);
    slot = reinterpret_cast<ULONG_PTR> (counted);
    VirtualProtect (&slot, sizeof (slot), protection, &protection);
}
} // namespace detail

/** Points the module's imported malloc family at the counting functions. False when it imports none. */
inline bool countHeapCallsOf (HMODULE module)
{
    if (module == nullptr)
        return false;

    auto* base = reinterpret_cast<BYTE*> (module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + reinterpret_cast<const IMAGE_DOS_HEADER*> (base)->e_lfanew);
    const auto& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0)
        return false;

    bool found = false;
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*> (base + imports.VirtualAddress); d->Name != 0; ++d)
    {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*> (base + (d->OriginalFirstThunk != 0 ? d->OriginalFirstThunk : d->FirstThunk));
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*> (base + d->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots)
        {
            if (IMAGE_SNAP_BY_ORDINAL (names->u1.Ordinal))
                continue;
            const auto* name = reinterpret_cast<const char*> (reinterpret_cast<IMAGE_IMPORT_BY_NAME*> (base + names->u1.AddressOfData)->Name);
            auto& slot = slots->u1.Function;
            if (std::strcmp (name, "malloc") == 0)              detail::redirect (slot, detail::originalMalloc, detail::countedMalloc);
            else if (std::strcmp (name, "calloc") == 0)         detail::redirect (slot, detail::originalCalloc, detail::countedCalloc);
            else if (std::strcmp (name, "realloc") == 0)        detail::redirect (slot, detail::originalRealloc, detail::countedRealloc);
            else if (std::strcmp (name, "_aligned_malloc") == 0) detail::redirect (slot, detail::originalAlignedMalloc, detail::countedAlignedMalloc);
            else continue;
            found = true;
        }
    }
    return found;
}
#endif
} // namespace allocationcounter

#if GRAINFOLD_HEAP_HOOK
namespace allocationcounter::detail
{
inline void countAllocation (const volatile void*, size_t) { countHeapCall(); }
inline void ignoreFree (const volatile void*) {}
inline const int heapHookInstalled = __sanitizer_install_malloc_and_free_hooks (countAllocation, ignoreFree);
} // namespace allocationcounter::detail
#elif ! defined(_WIN32)
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);

void* malloc (size_t n) noexcept { allocationcounter::countHeapCall(); return __libc_malloc (n); }
void* calloc (size_t n, size_t s) noexcept { allocationcounter::countHeapCall(); return __libc_calloc (n, s); }
void* realloc (void* p, size_t n) noexcept { allocationcounter::countHeapCall(); return __libc_realloc (p, n); }
void* memalign (size_t a, size_t n) noexcept { allocationcounter::countHeapCall(); return __libc_memalign (a, n); }
void* aligned_alloc (size_t a, size_t n) noexcept { allocationcounter::countHeapCall(); return __libc_memalign (a, n); }
int posix_memalign (void** out, size_t a, size_t n) noexcept
{
    allocationcounter::countHeapCall();
    if (a % sizeof (void*) != 0 || (a & (a - 1)) != 0)
        return 22; // EINVAL
    *out = __libc_memalign (a, n);
    return *out != nullptr || n == 0 ? 0 : 12; // ENOMEM
}
}
#endif
