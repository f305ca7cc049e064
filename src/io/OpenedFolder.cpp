#include "OpenedFolder.h"
#include "EntryStatus.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <ctime>
#include <system_error>
#include <optional>
#include <utility>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    using Outcome = OpenedFolder::Outcome;
    using Result = OpenedFolder::Result;

    const char* utf8 (const juce::String& name)   { return name.toRawUTF8(); }

    /** Two names a drive that folds letter case may take for one: as long, and alike but for ASCII
        letters in the other case or other characters in place of others. Without a locale the
        system folds ASCII alone, and a drive folds other scripts its own way: it is asked. */
    bool mayDifferOnlyInCase (const juce::String& a, const juce::String& b)
    {
        const auto folded = [] (juce::juce_wchar c) { return c < 128 ? juce::CharacterFunctions::toLowerCase (c) : juce::juce_wchar (128); };

        if (a == b || a.length() != b.length())
            return false;

        for (auto x = a.getCharPointer(), y = b.getCharPointer(); ! x.isEmpty(); ++x, ++y)
            if (folded (*x) != folded (*y))
                return false;

        return true;
    }

    constexpr const char* hiddenPrefix = ".vantrel-";
    constexpr const char* hiddenSuffix = ".tmp";

    /** Where this process runs, in eight hex digits: a process number means something only in the
        pid namespace of the machine that gave it, told by the boot's id, the machine's name and the
        namespace's inode. */
    const juce::String& whereThisRuns()
    {
        // Never destroyed: work the plug-in's end stopped waiting for may still name files while
        // the process ends.
        static const auto* const where = new juce::String ([]
        {
            struct stat pidNamespace {};
            const auto boot = juce::File ("/proc/sys/kernel/random/boot_id").loadFileAsString();

            // Where that cannot be told, this process's work is told apart from everyone else's.
            const auto known = ::stat ("/proc/self/ns/pid", &pidNamespace) == 0 && boot.isNotEmpty();
            const auto seed = boot + juce::SystemStats::getComputerName() + juce::String ((juce::int64) pidNamespace.st_ino)
                            + (known ? juce::String() : juce::Uuid().toString());
            return juce::String::toHexString (seed.hashCode()).paddedLeft ('0', 8);
        }());

        return *where;
    }

    /** "name" and ".ext" of "name.ext"; a name without one, or hidden, is all name. */
    std::pair<juce::String, juce::String> stemAndExtension (const juce::String& name)
    {
        if (name.lastIndexOfChar ('.') <= 0)
            return { name, {} };

        return { name.upToLastOccurrenceOf (".", false, false), name.fromLastOccurrenceOf (".", true, false) };
    }

    /** A hidden name of this process and call. A copy moved aside also carries the name it came
        from, its end cut off (its extension kept) where the whole would not fit in a file name. */
    juce::String hiddenName (const juce::String& cameFrom = {})
    {
        static std::atomic<juce::uint32> calls { 0 };
        const auto own = hiddenPrefix + whereThisRuns() + "-" + juce::String::toHexString ((int) ::getpid()) + "-"
                       + juce::String::toHexString ((int) calls++);

        if (cameFrom.isEmpty())
            return own + hiddenSuffix;

        const auto room = NAME_MAX - (int) (own + "~" + hiddenSuffix).getNumBytesAsUTF8();
        auto [stem, extension] = stemAndExtension (cameFrom);

        while (stem.isNotEmpty() && (int) (stem + extension).getNumBytesAsUTF8() > room)
            stem = stem.dropLastCharacters (1);

        return own + "~" + stem + extension + hiddenSuffix;
    }

    /** The name a copy moved aside came from, where it was cut to fit beside the hidden one: the
        preset's own name inside it, while that begins as the cut one does. */
    juce::String wholeName (const juce::File& aside, const juce::String& cut)
    {
        const auto [stem, extension] = stemAndExtension (cut);
        const auto xml = UntrustedInput::readXmlFile (aside, 1 << 20);
        const auto whole = (xml != nullptr ? xml->getStringAttribute ("PresetName") : juce::String()) + extension;
        return whole.startsWith (stem) && ! whole.containsChar ('/') && (int) whole.getNumBytesAsUTF8() <= NAME_MAX ? whole : cut;
    }

    /** What a hidden name tells of the work it holds: whether it is of this machine and pid
        namespace, its process, and for a copy moved aside, the name it was moved from. */
    struct HiddenWork { bool isHere; pid_t process; juce::String cameFrom; };

    std::optional<HiddenWork> hiddenWorkNamed (const juce::String& name)
    {
        if (! name.startsWith (hiddenPrefix) || ! name.endsWith (hiddenSuffix))
            return std::nullopt;

        const auto inner = name.substring ((int) std::strlen (hiddenPrefix), name.length() - (int) std::strlen (hiddenSuffix));
        const auto fields = juce::StringArray::fromTokens (inner.upToFirstOccurrenceOf ("~", false, false), "-", "");
        const auto isNumber = [] (const juce::String& field) { return field.isNotEmpty() && field.containsOnly ("0123456789abcdef"); };

        // Names made before they told where ("<process>-<call>") say nothing of where that process ran.
        if (fields.size() < 2 || fields.size() > 3 || ! std::all_of (fields.begin(), fields.end(), isNumber))
            return std::nullopt;

        return HiddenWork { fields.size() == 3 && fields[0] == whereThisRuns(), (pid_t) fields[fields.size() - 2].getHexValue32(),
                            inner.fromFirstOccurrenceOf ("~", false, false) };
    }

    /** Whether nobody will finish the work: its process, of this machine and namespace, has ended,
        whatever the drive says of its times (exFAT gives a copy moved aside the time it was last
        written); anyone else's is a day old (a copy moved aside since it was moved, anything else
        since it was last written). */
    bool isAbandoned (const HiddenWork& work, const struct stat& info)
    {
        if (work.isHere)
            return work.process > 0 && work.process != ::getpid() && ::kill (work.process, 0) != 0 && errno == ESRCH;

        const auto& since = work.cameFrom.isEmpty() ? info.st_mtim : info.st_ctim;
        return std::time (nullptr) - since.tv_sec > 24 * 60 * 60;
    }

    /** A name within a folder: an entry of an opened folder, or, where a link leads out of it, a
        whole path. Every step is asked of the drive as one of the *at calls, so that inside an
        opened folder it never walks the folders above again. */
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

    /** A new file under a hidden name beside the target (short: a preset's own name may already
        use all that a file name can hold); -1 with errno set when none could be made. A name left
        by a process of the same number elsewhere is passed over. */
    int createTemporaryBeside (const Place& target, Place& temporary)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            temporary = besides (target, hiddenName().toStdString());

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

    /** Moves a file to a name that must still be free, in one step that refuses to replace: a
        rename that never replaces, else, where the caller takes a link (the source then stays too:
        linked is set), a new link, else, on a drive with neither (FAT, exFAT, user-space file
        systems, whatever error they answer), a plain rename once a look finds the name free. errno
        of the refusal, or 0. */
    int takeIfFree (const Place& from, const Place& to, bool* linked)
    {
        if (::renameat2 (from.folder, from.path(), to.folder, to.path(), RENAME_NOREPLACE) == 0)
            return 0;

        if (errno == EEXIST)
            return EEXIST;

        if (linked != nullptr && (*linked = ::linkat (from.folder, from.path(), to.folder, to.path(), 0) == 0))
            return 0;

        if (linked != nullptr && errno == EEXIST)
            return EEXIST;

        struct stat info;

        if (lookAtEntry (to.folder, to.path(), false, info))
            return EEXIST;

        if (errno != ENOENT)
            return errno;

        return ::renameat (from.folder, from.path(), to.folder, to.path()) == 0 ? 0 : errno;
    }

    /** The rename is durable once the folder that holds it is synced; not every file system can. */
    void syncFolderOf (const Place& place)
    {
        if (place.folder != AT_FDCWD && place.name.find ('/') == std::string::npos)
            ::fsync (place.folder);
        else if (const auto fd = ::openat (place.folder, folderOf (place.name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); fd >= 0)
        {
            ::fsync (fd);
            ::close (fd);
        }
    }

    Result writeTo (const Place& named, const juce::MemoryBlock& bytes, OpenedFolder::Mode mode)
    {
        using Mode = OpenedFolder::Mode;
        const auto [target, replaced] = mode == Mode::replace ? fileBehindLinks (named) : std::pair (named, std::optional<struct stat>());

        Place temporary;
        const auto fd = createTemporaryBeside (target, temporary);

        if (fd < 0)
            return Result::failedWith (errno);

        if (replaced.has_value())
            keepPermissionsOf (*replaced, fd);

        auto error = writeWhole (fd, bytes.getData(), bytes.getSize());

        bool linked = false;

        if (error == 0)
            error = mode == Mode::replace ? (::renameat (temporary.folder, temporary.path(), target.folder, target.path()) == 0 ? 0 : errno)
                                          : takeIfFree (temporary, target, &linked);

        if (error != 0 || linked)
            ::unlinkat (temporary.folder, temporary.path(), 0);

        if (error != 0)
            return Result::failedWith (error);

        syncFolderOf (target);
        return { Outcome::written, 0 };
    }

    /** Whether two names hold regular files of the same bytes; one larger than a preset may be is
        never read whole. The name b is read first: it is the one more often missing. */
    bool holdTheSameBytes (const OpenedFolder& folder, const juce::String& a, const juce::String& b)
    {
        constexpr juce::int64 largestCompared = 4 << 20;
        juce::MemoryBlock bytesOfA, bytesOfB;
        return folder.read (b, largestCompared, bytesOfB) == UntrustedInput::FileReading::read
            && folder.read (a, largestCompared, bytesOfA) == UntrustedInput::FileReading::read && bytesOfA == bytesOfB;
    }

    /** Puts a copy moved aside back under a listed name: its own while free, else the first free of
        "name (2).ext", "name (3).ext"..., each taken only while free; where its own name holds the
        same bytes the copy goes instead. The listed name that then holds its bytes, or empty where
        it stays. */
    juce::String putBack (const OpenedFolder& folder, const juce::String& aside, const juce::String& cameFrom)
    {
        if (holdTheSameBytes (folder, aside, cameFrom))
            return folder.remove (aside) ? cameFrom : juce::String();

        const auto [stem, extension] = stemAndExtension (cameFrom);
        const Place from { folder.getDescriptor(), aside.toStdString() };

        for (int number = 1; number <= 100; ++number)
        {
            const auto name = number == 1 ? cameFrom : stem + " (" + juce::String (number) + ")" + extension;
            bool linked = false;

            if (const auto error = takeIfFree (from, { folder.getDescriptor(), name.toStdString() }, &linked); error != EEXIST)
            {
                if (error != 0 || (linked && ! folder.remove (aside)))
                    return {};

                ::fsync (folder.getDescriptor());
                return name;
            }
        }

        return {};
    }
}

OpenedFolder::OpenedFolder (const juce::File& f)
    : OpenedFolder (f, ::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

OpenedFolder::OpenedFolder (const juce::File& f, int opened)
    : folder (f), descriptor (opened)
{
}

OpenedFolder::~OpenedFolder()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

OpenedFolder::OpenedFolder (OpenedFolder&& other) noexcept
    : folder (std::move (other.folder)), descriptor (std::exchange (other.descriptor, -1))
{
}

juce::File OpenedFolder::fileOf (const juce::String& name) const
{
    // A leading "./" makes any name relative; JUCE drops it again.
    return folder.getChildFile ("./" + name);
}

std::vector<OpenedFolder::Entry> OpenedFolder::entries() const
{
    std::vector<Entry> found;

    // Read through the folder's own descriptor, from its start: one question to the drive where
    // the C library's listing would first ask after the folder again.
    if (descriptor < 0 || ::lseek (descriptor, 0, SEEK_SET) != 0)
        return found;

    alignas (dirent64) char buffer[32768];

    for (;;)
    {
        const auto got = ::getdents64 (descriptor, buffer, sizeof (buffer));

        // A listing that failed part way is no listing: a shorter one would read as missing files.
        if (got < 0)
            return {};

        if (got == 0)
            break;

        for (ssize_t at = 0; at < got;)
        {
            const auto* entry = reinterpret_cast<const dirent64*> (buffer + at);
            at += entry->d_reclen;
            const auto length = std::strlen (entry->d_name);

            if (! UntrustedInput::isWellFormedUtf8 (entry->d_name, length)
                 || std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
                continue;

            // Most file systems tell the kind in the entry; the others are asked.
            auto kind = Listed::other;
            struct stat info;

            switch (entry->d_type)
            {
                case DT_REG:    kind = Listed::file; break;
                case DT_DIR:    kind = Listed::folder; break;
                case DT_LNK:    kind = Listed::link; break;
                case DT_UNKNOWN:
                    if (! lookAtEntry (descriptor, entry->d_name, false, info))
                        continue;

                    kind = S_ISREG (info.st_mode) ? Listed::file : S_ISDIR (info.st_mode) ? Listed::folder
                         : S_ISLNK (info.st_mode) ? Listed::link : Listed::other;
                    break;
                default:        break;
            }

            found.push_back ({ juce::String::fromUTF8 (entry->d_name, (int) length), kind });
        }
    }

    return found;
}

void OpenedFolder::tidyAbandonedWork (std::vector<Entry>& listed) const
{
    std::vector<Entry> holds;

    for (const auto& entry : listed)
    {
        const auto work = hiddenWorkNamed (entry.name);
        struct stat info;

        if (! work.has_value() || ! lookAtEntry (descriptor, utf8 (entry.name), false, info) || ! isAbandoned (*work, info))
        {
            holds.push_back (entry);
            continue;
        }

        if (work->cameFrom.isNotEmpty())
        {
            const auto cut = (int) entry.name.getNumBytesAsUTF8() > NAME_MAX - 4;
            const auto listedAs = putBack (*this, entry.name, cut ? wholeName (fileOf (entry.name), work->cameFrom) : work->cameFrom);
            const auto isListed = std::any_of (listed.begin(), listed.end(), [&listedAs] (const auto& e) { return e.name == listedAs; });

            if (listedAs.isEmpty())
                holds.push_back (entry);
            else if (! isListed)
                holds.push_back ({ listedAs, entry.kind });

            continue;
        }

        // A folder is a look at how the drive folds names, with one empty file in it. What it is
        // comes from the look, which follows no link, and it is emptied through its own descriptor:
        // a link put in its place meanwhile leads nowhere.
        const auto isFolder = S_ISDIR (info.st_mode);
        const OpenedFolder inside (fileOf (entry.name), isFolder ? ::openat (descriptor, utf8 (entry.name), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);

        for (const auto& made : inside.entries())
            ::unlinkat (inside.descriptor, utf8 (made.name), 0);

        if (::unlinkat (descriptor, utf8 (entry.name), isFolder ? AT_REMOVEDIR : 0) != 0)
            holds.push_back (entry);
    }

    listed = std::move (holds);
}

OpenedFolder::Look OpenedFolder::look (const juce::String& name) const
{
    // The entry itself first: a missing name or a plain file is one look-up.
    Look found;
    auto& file = found.file;

    if (! lookAtEntry (descriptor, utf8 (name), false, file))
        found.kind = errno == ENOENT ? Kind::none : Kind::unknown;
    else if (S_ISLNK (file.st_mode) && ! lookAtEntry (descriptor, utf8 (name), true, file))
        found.kind = errno == ENOENT || errno == ELOOP ? Kind::other : Kind::unknown;
    else
        found.kind = S_ISREG (file.st_mode) ? Kind::regularFile : S_ISDIR (file.st_mode) ? Kind::folder : Kind::other;

    return found;
}

bool OpenedFolder::areOneEntry (const juce::String& a, const Look& lookOfA, const juce::String& b, const Look& lookOfB) const
{
    const auto& first = lookOfA.file;
    const auto& second = lookOfB.file;

    if (lookOfA.kind != Kind::regularFile || lookOfB.kind != Kind::regularFile || first.st_size != second.st_size)
        return false;

    if (first.st_dev == second.st_dev && first.st_ino == second.st_ino)
        return true;

    if (! mayDifferOnlyInCase (a, b))
        return false;

    // A drive that numbers each spelling apart is asked in an empty folder of its own whether b
    // opens a file named a there: only a spelling it folds onto a does, whatever else is listed.
    const auto probe = hiddenName().toStdString();
    const auto inProbe = [&probe] (const juce::String& name) { return probe + "/" + name.toStdString(); };

    if (::mkdirat (descriptor, probe.c_str(), 0700) != 0)
        return false;

    struct stat info;
    const auto made = ::openat (descriptor, inProbe (a).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const auto folds = made >= 0 && ::close (made) == 0 && lookAtEntry (descriptor, inProbe (b).c_str(), false, info);

    ::unlinkat (descriptor, inProbe (a).c_str(), 0);
    ::unlinkat (descriptor, probe.c_str(), AT_REMOVEDIR);
    return folds;
}

UntrustedInput::FileReading OpenedFolder::read (const juce::String& name, juce::int64 maxBytes, juce::MemoryBlock& data,
                                                const std::function<bool()>& shouldStop, Look* opened) const
{
    const auto reading = isOpen() ? UntrustedInput::readFile (descriptor, utf8 (name), maxBytes, data, shouldStop, opened != nullptr ? &opened->file : nullptr)
                                  : UntrustedInput::FileReading::unreadable;

    if (opened != nullptr && reading == UntrustedInput::FileReading::read)
        opened->kind = Kind::regularFile;

    return reading;
}

OpenedFolder::Result OpenedFolder::write (const juce::String& name, const juce::MemoryBlock& bytes, Mode mode) const
{
    return isOpen() ? writeTo ({ descriptor, name.toStdString() }, bytes, mode) : Result::failedWith (EBADF);
}

OpenedFolder::Result OpenedFolder::writeFile (const juce::File& target, const juce::MemoryBlock& bytes)
{
    const OpenedFolder opened (target.getParentDirectory());

    // errno is still the opening's.
    return opened.isOpen() ? opened.write (target.getFileName(), bytes) : Result::failedWith (errno);
}

OpenedFolder::Result OpenedFolder::Result::failedWith (int error)
{
    switch (error)
    {
        case ENOSPC: case EDQUOT: case EFBIG:   return { Outcome::noSpace, error };
        case EACCES: case EPERM: case EROFS:    return { Outcome::notWritable, error };
        case EEXIST:                            return { Outcome::targetExists, error };
        default:                                return { Outcome::failed, error };
    }
}

juce::String OpenedFolder::Result::describe() const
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

OpenedFolder::Result OpenedFolder::moveIfFree (const juce::String& from, const juce::String& to) const
{
    bool linked = false;

    if (! isOpen())
        return Result::failedWith (EBADF);

    if (const auto error = takeIfFree ({ descriptor, from.toStdString() }, { descriptor, to.toStdString() }, &linked); error != 0)
        return Result::failedWith (error);

    // Linked, the file is under both names: the source goes only while it is still that file. Where
    // it cannot go, the move fails, and is undone while the source still holds the file.
    if (Look moved; linked && lookAtEntry (descriptor, utf8 (to), true, moved.file) && removeIfUnchanged (from, moved) == Removal::refused)
    {
        const auto error = errno;

        if (struct stat now; lookAtEntry (descriptor, utf8 (from), true, now) && isUnchangedSince (now, moved.file))
            ::unlinkat (descriptor, utf8 (to), 0);

        return Result::failedWith (error);
    }

    ::fsync (descriptor);
    return { Outcome::written, 0 };
}

bool OpenedFolder::replace (const juce::String& from, const juce::String& to) const
{
    if (::renameat (descriptor, utf8 (from), descriptor, utf8 (to)) != 0)
        return false;

    ::fsync (descriptor);
    return true;
}

bool OpenedFolder::remove (const juce::String& name) const
{
    if (::unlinkat (descriptor, utf8 (name), 0) != 0)
        return false;

    ::fsync (descriptor);
    return true;
}

OpenedFolder::Removal OpenedFolder::removeIfUnchanged (const juce::String& name, const Look& was) const
{
    if (! isOpen())
        return Removal::refused;

    // Never onto a copy still waiting there: a later process of the same number makes the same names.
    juce::String aside;
    auto error = EEXIST;

    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt)
        error = takeIfFree ({ descriptor, name.toStdString() }, { descriptor, (aside = hiddenName (name)).toStdString() }, nullptr);

    if (error != 0)
        return error == ENOENT ? Removal::removed : Removal::refused;

    // Asked of the drive itself: a client's cache may still tell of the file this name held before.
    if (struct stat now; lookAtEntry (descriptor, utf8 (aside), true, now, Asked::ofTheDrive) && isUnchangedSince (now, was.file)
                          && ::unlinkat (descriptor, utf8 (aside), 0) == 0)
    {
        ::fsync (descriptor);
        return Removal::removed;
    }

    // Anything else put under the name meanwhile (another instance's save) is never left only here.
    return putBack (*this, aside, name).isEmpty() ? Removal::refused : Removal::changed;
}

juce::String OpenedFolder::temporaryName()
{
    return hiddenName();
}
