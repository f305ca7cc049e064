#include "AtomicFileWriter.h"
#include "EntryStatus.h"
#include "OpenedFolder.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <signal.h>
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

    constexpr const char* temporaryPrefix = ".vantrel-";
    constexpr const char* temporarySuffix = ".tmp";

    /** A hidden name beside the target, short (a preset's own name may already use all that a file
        name can hold), this process's and this call's own, so threads writing at once never meet.
        It names the process, so that a later listing can tell a temporary nobody will finish. */
    Place temporaryBeside (const Place& target)
    {
        return besides (target, AtomicFileWriter::temporaryName().toStdString());
    }

    /** A new file under a temporaryBeside name; -1 with errno set when none could be made. A name
        left by a process of the same number elsewhere is passed over. */
    int createTemporaryBeside (const Place& target, Place& temporary)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            temporary = temporaryBeside (target);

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

    bool isUnchanged (const struct stat& now, const struct stat& was)
    {
        return now.st_dev == was.st_dev && now.st_ino == was.st_ino && now.st_size == was.st_size
            && now.st_mtim.tv_sec == was.st_mtim.tv_sec && now.st_mtim.tv_nsec == was.st_mtim.tv_nsec;
    }

    /** Moves a file to a name that must still be free, in one step that refuses to replace: a
        rename that never replaces, else a new link (the source then stays too: linked is set), else,
        on a drive with neither (FAT, exFAT, user-space file systems, whatever error they answer), a
        plain rename once a look finds the name free. errno of the refusal, or 0. */
    int moveIfFree (const Place& from, const Place& to, bool& linked)
    {
        linked = false;

        if (::renameat2 (from.folder, from.path(), to.folder, to.path(), RENAME_NOREPLACE) == 0)
            return 0;

        if (errno == EEXIST)
            return EEXIST;

        if (::linkat (from.folder, from.path(), to.folder, to.path(), 0) == 0)
        {
            linked = true;
            return 0;
        }

        if (errno == EEXIST)
            return EEXIST;

        struct stat info;

        if (lookAtEntry (to.folder, to.path(), false, info))
            return EEXIST;

        if (errno != ENOENT)
            return errno;

        return ::renameat (from.folder, from.path(), to.folder, to.path()) == 0 ? 0 : errno;
    }

    /** Removes an entry only while it is the file it was (links followed): it is moved aside first,
        so that what it holds then is what is looked at, and goes only when that is the same file,
        of the same size and time; anything else put there meanwhile (another instance's save) is
        moved back. */
    AtomicFileWriter::Removal removeWhileUnchanged (const Place& place, const struct stat& was)
    {
        using Removal = AtomicFileWriter::Removal;
        const auto aside = temporaryBeside (place);

        if (::renameat (place.folder, place.path(), aside.folder, aside.path()) != 0)
            return errno == ENOENT ? Removal::removed : Removal::refused;

        struct stat now;

        if (lookAtEntry (aside.folder, aside.path(), true, now) && isUnchanged (now, was) && ::unlinkat (aside.folder, aside.path(), 0) == 0)
            return Removal::removed;

        bool linked;

        if (moveIfFree (aside, place, linked) == 0 && linked)
            ::unlinkat (aside.folder, aside.path(), 0);

        return Removal::changed;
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

        bool linked = false;

        if (error == 0)
            error = mode == Mode::replace ? (::renameat (temporary.folder, temporary.path(), target.folder, target.path()) == 0 ? 0 : errno)
                                          : moveIfFree (temporary, target, linked);

        if (error != 0 || linked)
            ::unlinkat (temporary.folder, temporary.path(), 0);

        if (error != 0)
            return failure (error);

        syncFolderOf (target);
        return { Outcome::written, 0 };
    }

    Result moveToFree (const Place& source, const Place& target)
    {
        bool linked;

        if (const auto error = moveIfFree (source, target, linked); error != 0)
            return failure (error);

        // Linked, the file is under both names: the source goes only while it is still that file.
        if (struct stat moved; linked && lookAtEntry (target.folder, target.path(), true, moved))
            removeWhileUnchanged (source, moved);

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

juce::String AtomicFileWriter::temporaryName()
{
    static std::atomic<juce::uint32> calls { 0 };
    return juce::String (temporaryPrefix) + juce::String::toHexString ((int) ::getpid()) + "-" + juce::String::toHexString ((int) calls++)
         + temporarySuffix;
}

AtomicFileWriter::Removal AtomicFileWriter::removeIfUnchanged (const OpenedFolder& folder, const juce::String& name, const struct stat& was)
{
    if (! folder.isOpen())
        return Removal::refused;

    const auto removal = removeWhileUnchanged (placeIn (folder, name), was);

    if (removal == Removal::removed)
        ::fsync (folder.getDescriptor());

    return removal;
}

void AtomicFileWriter::removeAbandonedTemporaries (const OpenedFolder& folder, const std::vector<FolderEntries::Entry>& entries)
{
    // Only a process that has ended will never finish its temporary: one of this process, or of a
    // process still running, is left alone.
    for (const auto& entry : entries)
    {
        const auto& name = entry.name;

        if (! name.startsWith (temporaryPrefix) || ! name.endsWith (temporarySuffix))
            continue;

        const auto process = name.fromFirstOccurrenceOf (temporaryPrefix, false, false).upToFirstOccurrenceOf ("-", false, false);
        const auto pid = (pid_t) process.getHexValue32();

        if (process.isEmpty() || ! process.containsOnly ("0123456789abcdef") || pid <= 0 || pid == ::getpid()
             || ::kill (pid, 0) == 0 || errno != ESRCH)
            continue;

        // A folder is a look at how the drive folds names, with one empty file in it.
        if (entry.kind == FolderEntries::Kind::folder)
            for (const auto& inside : FolderEntries::of (folder.fileOf (name)))
                ::unlinkat (folder.getDescriptor(), (name + "/" + inside.name).toRawUTF8(), 0);

        ::unlinkat (folder.getDescriptor(), name.toRawUTF8(), entry.kind == FolderEntries::Kind::folder ? AT_REMOVEDIR : 0);
    }
}
