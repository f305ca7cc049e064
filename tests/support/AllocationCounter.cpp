/*
 * Replaces every global operator new and delete so that heap allocations on a thread can be
 * counted while a ScopedAllocationCounter lives on it. Each allocation goes through allocate or
 * allocateAligned, which bump a thread-local tally only while the thread has an active counter and
 * then take memory from malloc or aligned_alloc. Every delete hands the memory back to free. A
 * counter records the tally when it is built and reports how far it has grown since.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
    // Thread-local, so allocations made on other threads never reach this thread's count.
    thread_local long allocationsOnThisThread = 0;
    thread_local int activeCounters = 0;
    thread_local long counterStart = 0;  // one counter at a time per thread is all tests need

    void* allocate (std::size_t size)
    {
        if (activeCounters > 0)
            ++allocationsOnThisThread;

        // A zero-byte request becomes one byte, so each new still returns a usable pointer of its
        // own.
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;

        // A throwing operator new must not return null, so a failed malloc becomes bad_alloc.
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        if (activeCounters > 0)
            ++allocationsOnThisThread;

        const auto align = static_cast<std::size_t> (alignment);
        // aligned_alloc wants a size that is a multiple of the alignment. For example, 10 bytes at
        // 16 become 16, 40 at 32 become 64, and a zero size takes one whole alignment unit.
        const auto rounded = (size + align - 1) / align * align;

        if (auto* p = std::aligned_alloc (align, rounded == 0 ? align : rounded))
            return p;

        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size)                                        { return allocate (size); }
void* operator new[] (std::size_t size)                                      { return allocate (size); }
// The nothrow forms turn bad_alloc into nullptr instead of letting it escape.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept        { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept      { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a)                    { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                  { return allocateAligned (size, a); }
// Every pointer here came from malloc or aligned_alloc, and free releases both, so the sized and
// aligned forms ignore their extra arguments.
void operator delete (void* p) noexcept                                      { std::free (p); }
void operator delete[] (void* p) noexcept                                    { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                         { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                       { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                    { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                  { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept       { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept     { std::free (p); }

namespace testing_support
{
    ScopedAllocationCounter::ScopedAllocationCounter()   { counterStart = allocationsOnThisThread; ++activeCounters; }
    ScopedAllocationCounter::~ScopedAllocationCounter()  { --activeCounters; }
    long ScopedAllocationCounter::count() const          { return allocationsOnThisThread - counterStart; }
    bool ScopedAllocationCounter::seesMalloc()           { return false; }
}
