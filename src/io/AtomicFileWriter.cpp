#include "AtomicFileWriter.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <fcntl.h>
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

    std::string folderOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        return slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/") : path.substr (0, slash);
    }

    /** The file a path names once its symbolic links are followed, so that the link stays a link
        and the file it leads to is replaced. A dangling link leads to the file it would name. */
    std::string fileBehindLinks (std::string path)
    {
        for (int hops = 0; hops < 40; ++hops)
        {
            struct stat info;

            if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
                return path;

            char link[PATH_MAX];
            const auto length = ::readlink (path.c_str(), link, sizeof (link));

            if (length <= 0 || (size_t) length >= sizeof (link))
                return path;

            const std::string next (link, (size_t) length);
            path = next.front() == '/' ? next : folderOf (path) + "/" + next;
        }

        return path;
    }

    /** A new file beside the target under a short hidden name (a preset's own name may already use
        all that a file name can hold); -1 with errno set when none could be made. The name is this
        process's and this call's own, so threads writing at once never meet; a name left by a
        process of the same number elsewhere is passed over. */
    int createTemporaryBeside (const std::string& target, std::string& temporary)
    {
        static std::atomic<juce::uint32> calls { 0 };
        const auto folder = folderOf (target);
        const auto process = juce::String::toHexString ((int) ::getpid());

        for (int attempt = 0; attempt < 100; ++attempt)
        {
            temporary = folder + "/.vantrel-" + (process + "-" + juce::String::toHexString ((int) calls++)).toStdString() + ".tmp";

            // As JUCE's own streams create files: the umask then decides as it does for them.
            const auto fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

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

        if (error == 0 && (::fstat (fd, &info) != 0 || info.st_size != (off_t) size))
            error = ENOSPC;

        if (error == 0 && ::fsync (fd) != 0)
            error = errno;

        if (::close (fd) != 0 && error == 0)
            error = errno;

        return error;
    }

    /** Gives the new file the mode and, where allowed, the owner of the file it replaces. */
    void keepPermissionsOf (const std::string& target, int fd)
    {
        struct stat info;

        if (::stat (target.c_str(), &info) != 0)
            return;

        ::fchmod (fd, info.st_mode & 07777);

        // A run with more rights (a host started under sudo) leaves the user's file the user's.
        if (info.st_uid != ::geteuid() || info.st_gid != ::getegid())
        {
            const auto kept = ::fchown (fd, info.st_uid, info.st_gid);   // where allowed: nothing else depends on it
            juce::ignoreUnused (kept);
        }
    }

    /** Moves a complete file to a name that must still be free; errno of the refusal, or 0. */
    int moveIfFree (const std::string& from, const std::string& to)
    {
        if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return 0;

        if (errno == EEXIST)
            return EEXIST;

        // A file system without the flag, or one that refuses it another way: a new link fails on
        // a taken name too.
        if (::link (from.c_str(), to.c_str()) == 0)
        {
            ::unlink (from.c_str());
            return 0;
        }

        if (errno == EEXIST)
            return EEXIST;

        // Nor links (FAT, exFAT, and user-space file systems refuse them with all kinds of errors):
        // the name is claimed empty, which checks again that it is free, then the whole file takes
        // its place.
        const auto claim = ::open (to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (claim < 0)
            return errno;

        ::close (claim);

        if (::rename (from.c_str(), to.c_str()) == 0)
            return 0;

        const auto error = errno;
        ::unlink (to.c_str());
        return error;
    }

    /** The rename is durable once the folder that holds it is synced; not every file system can. */
    void syncFolderOf (const std::string& path)
    {
        const auto fd = ::open (folderOf (path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

        if (fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }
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

AtomicFileWriter::Result AtomicFileWriter::write (const juce::File& targetFile, const void* data, size_t size, Mode mode)
{
    const auto named = targetFile.getFullPathName().toStdString();
    const auto target = mode == Mode::replace ? fileBehindLinks (named) : named;

    std::string temporary;
    const auto fd = createTemporaryBeside (target, temporary);

    if (fd < 0)
        return failure (errno);

    if (mode == Mode::replace)
        keepPermissionsOf (target, fd);

    auto error = writeWhole (fd, data, size);

    if (error == 0)
        error = mode == Mode::replace ? (::rename (temporary.c_str(), target.c_str()) == 0 ? 0 : errno)
                                      : moveIfFree (temporary, target);

    if (error != 0)
    {
        ::unlink (temporary.c_str());
        return failure (error);
    }

    syncFolderOf (target);
    return { Outcome::written, 0 };
}

AtomicFileWriter::Result AtomicFileWriter::moveToFreeName (const juce::File& source, const juce::File& target)
{
    const auto to = target.getFullPathName().toStdString();

    if (const auto error = moveIfFree (source.getFullPathName().toStdString(), to); error != 0)
        return failure (error);

    syncFolderOf (to);
    return { Outcome::written, 0 };
}

juce::File AtomicFileWriter::moveAside (const juce::File& source)
{
    const auto from = source.getFullPathName().toStdString();
    std::string aside;
    const auto fd = createTemporaryBeside (from, aside);

    if (fd < 0)
        return {};

    // The name was made free of anyone else's, so the move may replace what stands there: the
    // empty file this call made.
    ::close (fd);

    if (::rename (from.c_str(), aside.c_str()) != 0)
    {
        ::unlink (aside.c_str());
        return {};
    }

    syncFolderOf (aside);
    return juce::File (juce::String::fromUTF8 (aside.c_str()));
}

AtomicFileWriter::Result AtomicFileWriter::write (const juce::File& target, const juce::MemoryBlock& bytes, Mode mode)
{
    return write (target, bytes.getData(), bytes.getSize(), mode);
}
