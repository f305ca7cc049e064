#include "ExfatFolder.h"
#include "DisplayTurn.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support
{
    namespace
    {
        /** Runs a command to its end; what it printed when it succeeded, else nothing. Only the
            output asked for is read: a driver serving from the background keeps no pipe open. */
        std::optional<juce::String> run (const juce::StringArray& command, bool readOutput = false)
        {
            const auto result = runCommand (command, readOutput);
            return result.exitCode == 0 ? std::optional<juce::String> (result.output) : std::nullopt;
        }
    }

    ExfatFolder::ExfatFolder (const juce::File& imageFile, const juce::File& where)
        : image (imageFile), mountPoint (where)
    {
        const char* tools[] = { "/usr/sbin/mkfs.exfat", "/usr/sbin/mount.exfat-fuse", "/usr/sbin/losetup" };

        if (geteuid() != 0 || access ("/dev/loop-control", R_OK | W_OK) != 0 || access ("/dev/fuse", R_OK | W_OK) != 0)
            return;

        for (auto* tool : tools)
            if (access (tool, X_OK) != 0)
                return;

        mountPoint.createDirectory();

        if (! image.create().wasOk() || truncate (image.getFullPathName().toRawUTF8(), 64 << 20) != 0
             || ! run ({ tools[0], image.getFullPathName() }))
            return;

        if (const auto attached = run ({ tools[2], "--find", "--show", image.getFullPathName() }, true))
            device = attached->trim();

        // exfat-fuse returns once the drive is mounted, and serves it from the background.
        mounted = device.isNotEmpty() && run ({ tools[1], device, mountPoint.getFullPathName() }).has_value();
    }

    ExfatFolder::~ExfatFolder()
    {
        if (mounted)
            umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);

        // A device still held by the driver on its way out is detached as soon as it lets go.
        if (device.isNotEmpty())
            run ({ "/usr/sbin/losetup", "--detach", device });

        image.deleteFile();
    }
}
