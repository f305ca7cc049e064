#pragma once

#include <juce_core/juce_core.h>

namespace testing_support
{
    /** An exFAT drive at a mount point, as a card or a stick formatted for every system: an image
        file on a loop device, mounted through exfat-fuse. Letter case is ignored there in every
        script, each spelling of a name answers as an inode of its own, and there are no links.
        Unmounted, detached and deleted when it goes. */
    class ExfatFolder
    {
    public:
        ExfatFolder (const juce::File& image, const juce::File& mountPoint);
        ~ExfatFolder();

        /** Whether the drive is mounted (run as root, with loop devices, exfatprogs and exfat-fuse). */
        bool isMounted() const noexcept   { return mounted; }

    private:
        juce::File image, mountPoint;
        juce::String device;
        bool mounted = false;

        JUCE_DECLARE_NON_COPYABLE (ExfatFolder)
    };
}
