#pragma once

namespace testing_support
{
    /** Counts heap allocations (operator new, and malloc where no sanitizer owns it) made on
        the calling thread while an instance is alive. */
    class ScopedAllocationCounter
    {
    public:
        ScopedAllocationCounter();
        ~ScopedAllocationCounter();

        long count() const;

        /** False where a sanitizer owns malloc, so only operator new is seen. */
        static bool seesMalloc();
    };
}
