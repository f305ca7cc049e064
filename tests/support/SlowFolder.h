#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
    /** A folder's files shown at a mount point by vantrel-slowfs: every operation there (a look-up,
        a listing, an open, a read, a write) is answered after the delay, as a network home on a
        slow link answers. Unmounted when it goes. */
    class SlowFolder
    {
    public:
        /** What the folder does with hard links: keeps them as the source's drive does, or refuses
            them as many user-space file systems do (a link as on a read-only drive, a rename
            that must not replace as unknown). */
        enum class Links { kept, refused };

        /** With a log file, each operation the folder is asked is written there as it arrives, a
            line each: its name and path ("getattr /a.xml", "readdir /"). */
        SlowFolder (const juce::File& source, const juce::File& mountPoint, int delayMs, Links links = Links::kept,
                    const juce::File& log = {});
        ~SlowFolder();

        /** Whether the mount is in place (the tool built, /dev/fuse there, run as root). */
        bool isMounted() const noexcept   { return mounted; }

    private:
        juce::File mountPoint;
        int pid = -1;
        bool mounted = false;

        JUCE_DECLARE_NON_COPYABLE (SlowFolder)
    };
}
