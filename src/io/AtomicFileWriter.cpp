#include "AtomicFileWriter.h"
#include "EntryStatus.h"
#include "OpenedFolder.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <stdio.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace
{
    using Outcome = AtomicFileWriter::Outcome;
    using Result = AtomicFileWriter::Result;

    Result failure (int error)
    {
        switch (error)
        {
            case ENOSPC: case EDQUOT: case EFBIG:   return { Outcome::noSpace, error };
            case EACCES: case EPERM: case EROFS:    return { Outcome::notWritable, error };
            case EEXIST:                            return { Outcome::targetExists, error };
            default:                                return { Outcome::failed, error };
        }
    }

    /** A name within a folder: an entry of an opened folder, or a whole path from the working
        folder. Every step is asked of the drive as one of the *at calls, so that inside an opened
        folder it never walks the folders above again. */
    struct Place
    {
        int folder;         // an opened folder's descriptor, or AT_FDCWD
        std::string name;   // relative to it

        const char* path() const   { return name.c_str(); }
    };

    std::string folderOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/") : path.substr (0, slash);
    }

    /** Another name in the same folder as the place. */
    Place besides (const Place& place, const std::string& name)
    {
        return { place.folder, place.name.find ('/') == std::string::npos ? name : folderOf (place.name) + "/" + name };
    }

    /** The file a place names once its symbolic links are followed, so that the link stays a link
        and the file it leads to is replaced, with what is known of it (a dangling link leads to
        the file it would name, of which nothing is). */
    std::pair<Place, std::optional<struct stat>> fileBehindLinks (Place place)
    {
        for (int hops = 0; hops < 40; ++hops)
        {
            struct stat info;

            if (! lookAtEntry (place.folder, place.path(), false, info))
                return { place, std::nullopt };

            if (! S_ISLNK (info.st_mode))
                return { place, info };

            char link[PATH_MAX];
            const auto length = ::readlinkat (place.folder, place.path(), link, sizeof (link));

            if (length <= 0 || (size_t) length >= sizeof (link))
                return { place, std::nullopt };

            const std::string next (link, (size_t) length);
            place = next.front() == '/' ? Place { AT_FDCWD, next } : besides (place, next);
        }

        return { place, std::nullopt };
    }

    /** A new file beside the target under a short hidden name (a preset's own name may already use
        all that a file name can hold); -1 with errno set when none could be made. The name is this
        process's and this call's own, so threads writing at once never meet; a name left by a
        process of the same number elsewhere is passed over. */
    int createTemporaryBeside (const Place& target, Place& temporary)
    {
        static std::atomic<juce::uint32> calls { 0 };
        const auto process = juce::String::toHexString ((int) ::getpid());

        for (int attempt = 0; attempt < 100; ++attempt)
        {
            temporary = besides (target, ".vantrel-" + (process + "-" + juce::String::toHexString ((int) calls++)).toStdString() + ".tmp");

            // As JUCE's own streams create files: the umask then decides as it does for them.
            const auto fd = ::openat (temporary.folder, temporary.path(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

            if (fd >= 0 || errno != EEXIST)
                return fd;
        }

        // Not the target's name that is taken: no caller may read this as such.
        errno = EAGAIN;
        return -1;
    }

    /** Writes every byte, syncs and closes; errno of the step that failed, or 0. A short write is
        taken as what it is: the rest did not fit. */
    int writeWhole (int fd, const void* data, size_t size)
    {
        auto error = 0;
        size_t written = 0;

        while (written < size && error == 0)
        {
            const auto n = ::write (fd, static_cast<const char*> (data) + written, size - written);

            if (n > 0)
                written += (size_t) n;
            else if (n == 0)
                error = ENOSPC;
            else if (errno != EINTR)
                error = errno;
        }

        struct stat info;

        if (error == 0 && (! lookAtEntry (fd, "", true, info) || info.st_size != (off_t) size))
            error = ENOSPC;

        if (error == 0 && ::fsync (fd) != 0)
            error = errno;

        if (::close (fd) != 0 && error == 0)
            error = errno;

        return error;
    }

    /** Gives the new file the mode and, where allowed, the owner of the file it replaces; each only
        where it differs, as a slow drive answers every change. */
    void keepPermissionsOf (const struct stat& target, int fd)
    {
        struct stat created;

        if (! lookAtEntry (fd, "", true, created) || (created.st_mode & 07777) != (target.st_mode & 07777))
            ::fchmod (fd, target.st_mode & 07777);

        // A run with more rights (a host started under sudo) leaves the user's file the user's.
        if (target.st_uid != ::geteuid() || target.st_gid != ::getegid())
        {
            const auto kept = ::fchown (fd, target.st_uid, target.st_gid);   // where allowed: nothing else depends on it
            juce::ignoreUnused (kept);
        }
    }

    /** Moves a complete file to a name that must still be free; errno of the refusal, or 0. */
    int moveIfFree (const Place& from, const Place& to)
    {
        if (::renameat2 (from.folder, from.path(), to.folder, to.path(), RENAME_NOREPLACE) == 0)
            return 0;

        if (errno == EEXIST)
            return EEXIST;

        // A file system without the flag, or one that refuses it another way: a new link fails on
        // a taken name too.
        if (::linkat (from.folder, from.path(), to.folder, to.path(), 0) == 0)
        {
            ::unlinkat (from.folder, from.path(), 0);
            return 0;
        }

        if (errno == EEXIST)
            return EEXIST;

        // Nor links (FAT, exFAT, and user-space file systems refuse them with all kinds of errors):
        // the name is claimed empty, which checks again that it is free, then the whole file takes
        // its place.
        const auto claim = ::openat (to.folder, to.path(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (claim < 0)
            return errno;

        ::close (claim);

        if (::renameat (from.folder, from.path(), to.folder, to.path()) == 0)
            return 0;

        const auto error = errno;
        ::unlinkat (to.folder, to.path(), 0);
        return error;
    }

    /** The rename is durable once the folder that holds it is synced; not every file system can. */
    void syncFolderOf (const Place& place)
    {
        if (place.folder != AT_FDCWD && place.name.find ('/') == std::string::npos)
        {
            ::fsync (place.folder);
            return;
        }

        const auto fd = ::openat (place.folder, folderOf (place.name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    Result writeTo (const Place& named, const void* data, size_t size, AtomicFileWriter::Mode mode)
    {
        using Mode = AtomicFileWriter::Mode;
        const auto [target, replaced] = mode == Mode::replace ? fileBehindLinks (named) : std::pair (named, std::optional<struct stat>());

        Place temporary;
        const auto fd = createTemporaryBeside (target, temporary);

        if (fd < 0)
            return failure (errno);

        if (replaced.has_value())
            keepPermissionsOf (*replaced, fd);

        auto error = writeWhole (fd, data, size);

        if (error == 0)
            error = mode == Mode::replace ? (::renameat (temporary.folder, temporary.path(), target.folder, target.path()) == 0 ? 0 : errno)
                                          : moveIfFree (temporary, target);

        if (error != 0)
        {
            ::unlinkat (temporary.folder, temporary.path(), 0);
            return failure (error);
        }

        syncFolderOf (target);
        return { Outcome::written, 0 };
    }

    Result moveToFree (const Place& source, const Place& target)
    {
        if (const auto error = moveIfFree (source, target); error != 0)
            return failure (error);

        syncFolderOf (target);
        return { Outcome::written, 0 };
    }

    Place placeOf (const juce::File& file)                                        { return { AT_FDCWD, file.getFullPathName().toStdString() }; }
    Place placeIn (const OpenedFolder& folder, const juce::String& name)          { return { folder.getDescriptor(), name.toStdString() }; }
}

juce::String AtomicFileWriter::Result::describe() const
{
    const auto reason = error != 0 ? " (" + juce::String (std::generic_category().message (error)) + ")" : juce::String();

    switch (outcome)
    {
        case Outcome::written:        return "written";
        case Outcome::targetExists:   return "a file of that name exists" + reason;
        case Outcome::noSpace:        return "no space left on the device" + reason;
        case Outcome::notWritable:    return "the folder or the file is not writable" + reason;
        case Outcome::failed:         break;
    }

    return "the file could not be written" + reason;
}

AtomicFileWriter::Result AtomicFileWriter::write (const juce::File& target, const void* data, size_t size, Mode mode)
{
    return writeTo (placeOf (target), data, size, mode);
}

AtomicFileWriter::Result AtomicFileWriter::write (const juce::File& target, const juce::MemoryBlock& bytes, Mode mode)
{
    return write (target, bytes.getData(), bytes.getSize(), mode);
}

AtomicFileWriter::Result AtomicFileWriter::write (const OpenedFolder& folder, const juce::String& name, const void* data, size_t size,
                                                  Mode mode)
{
    if (! folder.isOpen())
        return failure (EBADF);

    return writeTo (placeIn (folder, name), data, size, mode);
}

AtomicFileWriter::Result AtomicFileWriter::moveToFreeName (const juce::File& source, const juce::File& target)
{
    return moveToFree (placeOf (source), placeOf (target));
}

AtomicFileWriter::Result AtomicFileWriter::moveToFreeName (const OpenedFolder& folder, const juce::String& source, const juce::String& target)
{
    if (! folder.isOpen())
        return failure (EBADF);

    return moveToFree (placeIn (folder, source), placeIn (folder, target));
}
