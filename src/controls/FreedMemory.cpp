/*
 * On Linux, hands back the resident pages of embedded data the plug-in has finished with, and does
 * nothing on other platforms. dropEmbeddedPages rounds the range inwards to whole pages and asks
 * isReadOnlyFileMapping whether they all lie in one private, read-only file mapping listed in
 * /proc/self/maps. Only then does it call madvise with MADV_DONTNEED. The bounds of the last
 * matching mapping are kept under a mutex, so later calls inside it skip reading the table.
 */
#include "FreedMemory.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
#include <mutex>

#if JUCE_LINUX
 #include <sys/mman.h>
 #include <unistd.h>
#endif

namespace FreedMemory
{
   #if JUCE_LINUX
    namespace
    {
        /** The read-only file mapping found last: the embedded data all lies in one, so the
            mapping table is read about once. */
        std::mutex knownLock;
        uintptr_t knownLow = 0, knownHigh = 0;

        /** True when [start, end) lies in one private, read-only mapping of a file. */
        bool isReadOnlyFileMapping (uintptr_t start, uintptr_t end)
        {
            // The lock guards the cached bounds and also makes concurrent callers read the maps
            // file one at a time.
            const std::lock_guard<std::mutex> lock (knownLock);

            if (knownLow <= start && end <= knownHigh)
                return true;

            auto* maps = std::fopen ("/proc/self/maps", "r");

            if (maps == nullptr)
                return false;

            bool found = false;
            char line[512];

            while (! found && std::fgets (line, sizeof (line), maps) != nullptr)
            {
                unsigned long low = 0, high = 0, inode = 0;
                char permissions[5] = {};

                // Each maps line reads low-high, permissions, offset, device, inode; the two
                // middle fields are skipped. If a mapping holds start but not end, the range spans
                // mappings and the scan stops with false.
                if (std::sscanf (line, "%lx-%lx %4s %*s %*s %lu", &low, &high, permissions, &inode) == 4
                    && low <= start && end <= high)
                {
                    // A non-zero inode marks a file-backed mapping. "r--p" means readable, not
                    // writable, not executable, private.
                    found = inode != 0 && juce::String (permissions) == "r--p";

                    if (found)
                    {
                        knownLow = low;
                        knownHigh = high;
                    }
                }
                else if (low <= start && start < high)
                    break;
            }

            std::fclose (maps);
            return found;
        }
    }
   #endif

    void dropEmbeddedPages (const void* data, size_t size)
    {
       #if JUCE_LINUX
        const auto page = (uintptr_t) sysconf (_SC_PAGESIZE);
        // Start rounds up and end rounds down, so partly covered pages are kept. Example with
        // 4096-byte pages, data 0x1010 and size 0x3000: start 0x2000, end 0x4000, so two pages go.
        const auto start = ((uintptr_t) data + page - 1) & ~(page - 1);
        const auto end = ((uintptr_t) data + size) & ~(page - 1);

        // A null pointer, or a range that holds no whole page, drops nothing.
        if (data != nullptr && start < end && isReadOnlyFileMapping (start, end))
            madvise ((void*) start, end - start, MADV_DONTNEED);
       #else
        juce::ignoreUnused (data, size);
       #endif
    }
}
