#include "EmbeddedAssets.h"
#include "controls/FreedMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{
    /** How many of the pages wholly inside a range this process has mapped in (its page table,
        not the system's page cache). */
    int residentPages (const void* data, size_t size)
    {
        const auto page = (uintptr_t) sysconf (_SC_PAGESIZE);
        const auto first = ((uintptr_t) data + page - 1) / page;
        const auto last = ((uintptr_t) data + size) / page;
        const auto pagemap = open ("/proc/self/pagemap", O_RDONLY);
        int resident = 0;

        for (auto index = first; index < last; ++index)
        {
            uint64_t entry = 0;
            if (pread (pagemap, &entry, sizeof (entry), (off_t) (index * sizeof (entry))) == (ssize_t) sizeof (entry))
                resident += (entry >> 63) != 0 ? 1 : 0;
        }

        close (pagemap);
        return resident;
    }

    long sumOf (const char* data, size_t size)
    {
        return std::accumulate (data, data + size, 0L, [] (long sum, char c) { return sum + (unsigned char) c; });
    }

    char writableStatic[1 << 16];
}

TEST (FreedMemoryTest, EmbeddedPagesGoAndReadBackUnchanged)
{
    // A font the interface never uses, so nothing else touches it meanwhile.
    const auto* data = EmbeddedAssets::InterTightBlack_ttf;
    const auto size = (size_t) EmbeddedAssets::InterTightBlack_ttfSize;
    const auto sum = sumOf (data, size);
    const auto wholePages = residentPages (data, size);
    ASSERT_GT (wholePages, 50);

    FreedMemory::dropEmbeddedPages (data, size);
    EXPECT_EQ (residentPages (data, size), 0);
    EXPECT_EQ (sumOf (data, size), sum);
    EXPECT_EQ (residentPages (data, size), wholePages);
}

TEST (FreedMemoryTest, DataThatIsNotReadOnlyEmbeddedDataIsLeftAlone)
{
    // Dropping the pages of the heap or of writable data would lose what was written there.
    std::vector<char> heap (1 << 20, 'h');
    std::fill (std::begin (writableStatic), std::end (writableStatic), 'w');

    FreedMemory::dropEmbeddedPages (heap.data(), heap.size());
    FreedMemory::dropEmbeddedPages (writableStatic, sizeof (writableStatic));
    FreedMemory::dropEmbeddedPages (nullptr, 1 << 20);

    EXPECT_EQ (sumOf (heap.data(), heap.size()), (long) 'h' * (long) heap.size());
    EXPECT_EQ (sumOf (writableStatic, sizeof (writableStatic)), (long) 'w' * (long) sizeof (writableStatic));
}
