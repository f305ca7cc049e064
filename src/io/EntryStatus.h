#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

/** Whether a look takes what the entry's look-up brought or asks the drive again (a network
    drive's client may keep an answer for seconds after the file changed). */
enum class Asked { asLookedUp, ofTheDrive };

/** Whether a look at a symbolic link tells of what it leads to or of the link itself. */
enum class Links { followed, notFollowed };

/** What the system knows of an entry of a folder, or of an open file (with an empty name): unless
    asked of the drive, the answer its look-up brought, as a drive that answers no look-up from
    memory (a network home) would be asked twice for every look otherwise. Fills the type and mode,
    inode, device, owner, group, size and the times the bytes and the entry last changed. */
inline bool lookAtEntry (int folder, const char* name, Links links, struct stat& info, Asked asked = Asked::asLookedUp)
{
    struct statx entry;
    const auto flags = (links == Links::followed ? 0 : AT_SYMLINK_NOFOLLOW) | (*name == 0 ? AT_EMPTY_PATH : 0);

    if (::statx (folder, name, flags | (asked == Asked::ofTheDrive ? AT_STATX_FORCE_SYNC : AT_STATX_DONT_SYNC),
                 STATX_TYPE | STATX_MODE | STATX_INO | STATX_UID | STATX_GID | STATX_SIZE | STATX_MTIME | STATX_CTIME, &entry) != 0)
    {
        // A kernel before 4.11 or a sandbox's filter refuses statx; the C library's stand-in for
        // a kernel without it takes neither sync flag (EINVAL). The older look then; asked of the
        // drive, a regular file is looked at opened, as an opening asks a network drive again
        // (nothing else: a pipe may wait, a terminal would become the process's own).
        if ((errno != ENOSYS && errno != EPERM && errno != EINVAL) || ::fstatat (folder, name, &info, flags) != 0)
            return false;

        if (asked == Asked::asLookedUp || ! S_ISREG (info.st_mode))
            return true;

        const auto fd = ::openat (folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == Links::followed ? 0 : O_NOFOLLOW));
        const auto looked = fd >= 0 && ::fstat (fd, &info) == 0;
        return (fd < 0 || ::close (fd) == 0) && looked;
    }

    info = {};
    info.st_mode = entry.stx_mode;
    info.st_ino = entry.stx_ino;
    info.st_dev = makedev (entry.stx_dev_major, entry.stx_dev_minor);
    info.st_uid = entry.stx_uid;
    info.st_gid = entry.stx_gid;
    info.st_size = (off_t) entry.stx_size;
    info.st_mtim = { entry.stx_mtime.tv_sec, entry.stx_mtime.tv_nsec };
    info.st_ctim = { entry.stx_ctime.tv_sec, entry.stx_ctime.tv_nsec };
    return true;
}

/** Whether a look finds the file an earlier look found, of the same size and time. */
inline bool isUnchangedSince (const struct stat& now, const struct stat& was)
{
    return now.st_dev == was.st_dev && now.st_ino == was.st_ino && now.st_size == was.st_size
        && now.st_mtim.tv_sec == was.st_mtim.tv_sec && now.st_mtim.tv_nsec == was.st_mtim.tv_nsec;
}
