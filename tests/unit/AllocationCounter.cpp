// Replaces the global allocation functions for the whole test binary. They only count while a
// ScopedAllocationCounter is alive on the allocating thread; otherwise they forward unchanged.

#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 // Under a sanitizer malloc is not replaced here, so only operator new counts and seesMalloc
 // reports false.
 #define VANTREL_COUNTS_MALLOC 0
#else
 #define VANTREL_COUNTS_MALLOC 1
#endif

namespace
{
    // Per thread, so allocations made by other threads never enter a count.
    thread_local bool countingOnThisThread = false;
    thread_local long allocationsOnThisThread = 0;

    void noteAllocation() noexcept
    {
        if (countingOnThisThread)
            ++allocationsOnThisThread;
    }
}

namespace testing_support
{
    ScopedAllocationCounter::ScopedAllocationCounter()
    {
        // Zeroed before counting starts; a second counter on the same thread shares this state,
        // resetting the count, and whichever is destroyed first stops counting for both.
        allocationsOnThisThread = 0;
        countingOnThisThread = true;
    }

    ScopedAllocationCounter::~ScopedAllocationCounter()   { countingOnThisThread = false; }
    long ScopedAllocationCounter::count() const           { return allocationsOnThisThread; }
    bool ScopedAllocationCounter::seesMalloc()            { return VANTREL_COUNTS_MALLOC != 0; }
}

#if VANTREL_COUNTS_MALLOC
extern "C"
{
    // glibc's own entry points, so the replacements below can forward without calling themselves.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);

    // Each call counts one, whatever its size; freeing is not counted.
    void* malloc (size_t size)                  { noteAllocation(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size)    { noteAllocation(); return __libc_calloc (count, size); }
    void* realloc (void* p, size_t size)        { noteAllocation(); return __libc_realloc (p, size); }
}
#endif

namespace
{
    void* allocate (std::size_t size) noexcept
    {
       #if ! VANTREL_COUNTS_MALLOC
        // When malloc itself counts, the std::malloc below already notes the allocation, and
        // noting it here would count each new twice.
        noteAllocation();
       #endif

        // A zero-size request asks for 1 byte, since malloc (0) may return null, which operator
        // new would report as bad_alloc.
        return std::malloc (size == 0 ? 1 : size);
    }
}

void* operator new (std::size_t size)
{
    if (auto* p = allocate (size))
        return p;

    throw std::bad_alloc();
}

// The nothrow forms too (std::stable_sort uses them), so every block the library frees with
// operator delete came from these.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept      { return allocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept    { return allocate (size); }
// Goes through the scalar form, so an array allocation is counted once.
void* operator new[] (std::size_t size)                             { return operator new (size); }
// Every form of new above took its memory from malloc, so every delete hands it to free.
void operator delete (void* p) noexcept                             { std::free (p); }
void operator delete[] (void* p) noexcept                           { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept              { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept      { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept    { std::free (p); }
