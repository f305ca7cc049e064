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
    constexpr juce::juce_wchar wholeName = '~', cutName = '^';   // what a copy's hidden name holds of the name it came from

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

    /** When a process began, in hex clock ticks after the boot: with its number, which process it
        is. None where /proc cannot tell. */
    std::optional<juce::String> startOf (const juce::String& process)
    {
        const auto fields = juce::StringArray::fromTokens (juce::File ("/proc/" + process + "/stat").loadFileAsString()
                                                               .fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        return fields.size() > 19 ? std::optional (juce::String::toHexString (fields[19].getLargeIntValue())) : std::nullopt;
    }

    /** "name" and ".ext" of "name.ext"; a name without one, or hidden, is all name. */
    std::pair<juce::String, juce::String> stemAndExtension (const juce::String& name)
    {
        if (name.lastIndexOfChar ('.') <= 0)
            return { name, {} };

        return { name.upToLastOccurrenceOf (".", false, false), name.fromLastOccurrenceOf (".", true, false) };
    }

    /** The stem cut at its end until, with what follows it, it fits in room bytes. */
    juce::String cutToFit (juce::String stem, const juce::String& after, int room)
    {
        while (stem.isNotEmpty() && (int) (stem + after).getNumBytesAsUTF8() > room)
            stem = stem.dropLastCharacters (1);

        return stem;
    }

    /** A hidden name of this process and call. A copy moved aside also carries the name it came
        from, whole or (marked so) cut at its end, its extension kept, to fit in a file name. */
    juce::String hiddenName (const juce::String& cameFrom = {})
    {
        static std::atomic<juce::uint32> calls { 0 };
        const auto start = startOf ("self");
        const auto own = hiddenPrefix + whereThisRuns() + "-" + juce::String::toHexString ((int) ::getpid())
                       + (start.has_value() ? "-" + *start : juce::String()) + "-" + juce::String::toHexString ((int) calls++);

        if (cameFrom.isEmpty())
            return own + hiddenSuffix;

        const auto [stem, extension] = stemAndExtension (cameFrom);
        const auto cut = cutToFit (stem, extension, NAME_MAX - (int) (own + "~" + hiddenSuffix).getNumBytesAsUTF8());
        return own + juce::String::charToString (cut == stem ? wholeName : cutName) + cut + extension + hiddenSuffix;
    }

    /** The whole name of a copy moved aside whose hidden name holds it cut: the preset's own name
        inside it, while that begins as the cut one does. */
    juce::String wholeNameOf (const juce::File& aside, const juce::String& cut)
    {
        const auto [stem, extension] = stemAndExtension (cut);
        const auto xml = UntrustedInput::readXmlFile (aside, 1 << 20);
        const auto whole = (xml != nullptr ? xml->getStringAttribute ("PresetName") : juce::String()) + extension;
        return whole.startsWith (stem) && ! whole.containsChar ('/') && (int) whole.getNumBytesAsUTF8() <= NAME_MAX ? whole : cut;
    }

    /** What a hidden name tells of the work it holds: whether it is of this machine and pid
        namespace, its process and when that began, and for a copy moved aside, the name it was
        moved from and whether that is cut. */
    struct HiddenWork { bool isHere; pid_t process; std::optional<juce::String> start; juce::String cameFrom; bool isCut; };

    std::optional<HiddenWork> hiddenWorkNamed (const juce::String& name)
    {
        if (! name.startsWith (hiddenPrefix) || ! name.endsWith (hiddenSuffix))
            return std::nullopt;

        const auto inner = name.substring ((int) std::strlen (hiddenPrefix), name.length() - (int) std::strlen (hiddenSuffix));
        const auto mark = inner.indexOfAnyOf (juce::String::charToString (wholeName) + juce::String::charToString (cutName));
        const auto fields = juce::StringArray::fromTokens (mark < 0 ? inner : inner.substring (0, mark), "-", "");
        const auto isNumber = [] (const juce::String& field) { return field.isNotEmpty() && field.containsOnly ("0123456789abcdef"); };

        // Names made before they told where ("<process>-<call>") say nothing of where that process ran;
        // before they told when it began, only its number, and by their length whether they were cut.
        if (fields.size() < 2 || fields.size() > 4 || ! std::all_of (fields.begin(), fields.end(), isNumber))
            return std::nullopt;

        return HiddenWork { fields.size() > 2 && fields[0] == whereThisRuns(), (pid_t) fields[fields.size() == 2 ? 0 : 1].getHexValue32(),
                            fields.size() == 4 ? std::optional (fields[2]) : std::nullopt,
                            mark < 0 ? juce::String() : inner.substring (mark + 1),
                            mark >= 0 && (inner[mark] == cutName || (fields.size() < 4 && (int) name.getNumBytesAsUTF8() > NAME_MAX - 4)) };
    }

    /** Whether nobody will finish the work: its process, of this machine and namespace, has ended
        (its number is free, or another's since), whatever the drive says of its times (exFAT gives
        a copy moved aside the time it was last written); anyone else's is a day old (a copy moved
        aside since it was moved, anything else since it was last written). */
    bool isAbandoned (const HiddenWork& work, const struct stat& info)
    {
        if (work.isHere)
        {
            if (work.process <= 0 || (::kill (work.process, 0) != 0 && errno == ESRCH))
                return work.process > 0;

            const auto now = startOf (juce::String ((int) work.process));
            return work.start.has_value() && now.has_value() && *now != *work.start;
        }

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

            if (! lookAtEntry (place.folder, place.path(), Links::notFollowed, info))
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

        if (error == 0 && (! lookAtEntry (fd, "", Links::followed, info) || info.st_size != (off_t) size))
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

        if (! lookAtEntry (fd, "", Links::followed, created) || (created.st_mode & 07777) != (target.st_mode & 07777))
            ::fchmod (fd, target.st_mode & 07777);

        // A run with more rights (a host started under sudo) leaves the user's file the user's.
        if (target.st_uid != ::geteuid() || target.st_gid != ::getegid())
        {
            const auto kept = ::fchown (fd, target.st_uid, target.st_gid);   // where allowed: nothing else depends on it
            juce::ignoreUnused (kept);
        }
    }

    /** What a move that must not replace did: errno of the refusal, or 0; where links were allowed,
        whether it linked (the source then stays too). */
    struct Taken { int error; bool linked; };

    /** Moves a file to a name that must still be free, in one step that refuses to replace: a
        rename that never replaces, else, where links are allowed, a new link, else, on a drive with
        neither (FAT, exFAT, user-space file systems, whatever error they answer), a plain rename
        once a look, asked of the drive itself, finds the name free. */
    Taken takeIfFree (const Place& from, const Place& to, bool mayLink)
    {
        if (::renameat2 (from.folder, from.path(), to.folder, to.path(), RENAME_NOREPLACE) == 0)
            return { 0, false };

        if (errno == EEXIST)
            return { EEXIST, false };

        if (mayLink && ::linkat (from.folder, from.path(), to.folder, to.path(), 0) == 0)
            return { 0, true };

        if (mayLink && errno == EEXIST)
            return { EEXIST, false };

        if (struct stat info; lookAtEntry (to.folder, to.path(), Links::notFollowed, info, Asked::ofTheDrive))
            return { EEXIST, false };

        if (errno != ENOENT)
            return { errno, false };

        return { ::renameat (from.folder, from.path(), to.folder, to.path()) == 0 ? 0 : errno, false };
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

    /** Writes the bytes whole and synced to a new hidden file beside the target, with the
        permissions of the file it is to replace; errno, or 0. Nothing stays where it failed. */
    int writeBeside (const Place& target, const juce::MemoryBlock& bytes, const std::optional<struct stat>& replaced, Place& temporary)
    {
        const auto fd = createTemporaryBeside (target, temporary);

        if (fd < 0)
            return errno;

        if (replaced.has_value())
            keepPermissionsOf (*replaced, fd);

        const auto error = writeWhole (fd, bytes.getData(), bytes.getSize());

        if (error != 0)
            ::unlinkat (temporary.folder, temporary.path(), 0);

        return error;
    }

    /** Moves a hidden file of this process onto a name: over what bears it, or only while nothing
        does; sourceKept where it was linked there and cannot go. */
    Result moveInto (const Place& hidden, const Place& target, OpenedFolder::Mode mode)
    {
        auto error = 0;

        if (mode == OpenedFolder::Mode::replace)
            error = ::renameat (hidden.folder, hidden.path(), target.folder, target.path()) == 0 ? 0 : errno;
        else if (const auto taken = takeIfFree (hidden, target, true); (error = taken.error) == 0 && taken.linked && ::unlinkat (hidden.folder, hidden.path(), 0) != 0)
            return { Outcome::sourceKept, errno };

        return error == 0 ? Result { Outcome::written, 0 } : Result::failedWith (error);
    }

    /** Writes the bytes beside the file a write of that name replaces (for replace, the file its
        links lead to, so that the links stay links; for createNew, the name itself, which must be
        free, with the permissions of kept, if given), then has moveIn put them there. Nothing stays
        where that failed. */
    Result writeThen (const Place& named, const juce::MemoryBlock& bytes, OpenedFolder::Mode mode,
                      const std::function<Result (const Place& temporary, const Place& target)>& moveIn,
                      const std::optional<struct stat>& kept = std::nullopt)
    {
        const auto [target, replaced] = mode == OpenedFolder::Mode::replace ? fileBehindLinks (named) : std::pair (named, kept);
        Place temporary;

        if (const auto error = writeBeside (target, bytes, replaced, temporary); error != 0)
            return Result::failedWith (error);

        const auto moved = moveIn (temporary, target);

        if (moved.isInPlace())
            syncFolderOf (target);
        else
            ::unlinkat (temporary.folder, temporary.path(), 0);

        return moved;
    }

    /** Puts a copy moved aside back under a listed name: its own while free, else the first free of
        "name (2).ext", "name (3).ext"... (cut to fit), each taken only while free; where its own
        name holds the same bytes the copy goes instead. The listed name that then holds its bytes,
        or empty where it stays. */
    juce::String putBack (const OpenedFolder& folder, const juce::String& aside, const juce::String& cameFrom)
    {
        const auto fd = folder.getDescriptor();
        const auto readWhole = [&folder] (const juce::String& name, juce::MemoryBlock& bytes) { return folder.read (name, 4 << 20, bytes) == UntrustedInput::FileReading::read; };

        // Never read whole where larger than a preset may be; its own name first, more often missing.
        if (juce::MemoryBlock own, copy; readWhole (cameFrom, own) && readWhole (aside, copy) && own == copy)
            return ::unlinkat (fd, utf8 (aside), 0) == 0 && ::fsync (fd) == 0 ? cameFrom : juce::String();

        const auto [stem, extension] = stemAndExtension (cameFrom);

        for (int number = 1; number <= 100; ++number)
        {
            const auto after = " (" + juce::String (number) + ")" + extension;
            const auto name = number == 1 ? cameFrom : cutToFit (stem, after, NAME_MAX) + after;

            if (const auto moved = moveInto ({ fd, aside.toStdString() }, { fd, name.toStdString() }, OpenedFolder::Mode::createNew); moved.error != EEXIST)
                return moved.isInPlace() && ::fsync (fd) == 0 ? name : juce::String();
        }

        return {};
    }

    /** The entries of an opened folder (see OpenedFolder::entries). */
    std::vector<OpenedFolder::Entry> entriesAt (int descriptor)
    {
        using Listed = OpenedFolder::Listed;
        std::vector<OpenedFolder::Entry> found;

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
                        if (! lookAtEntry (descriptor, entry->d_name, Links::notFollowed, info))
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
}

OpenedFolder::OpenedFolder (const juce::File& f)
    : folder (f), descriptor (::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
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
    return entriesAt (descriptor);
}

void OpenedFolder::tidyAbandonedWork (std::vector<Entry>& listed) const
{
    std::vector<Entry> holds;

    for (const auto& entry : listed)
    {
        const auto work = hiddenWorkNamed (entry.name);
        struct stat info;

        if (! work.has_value() || ! lookAtEntry (descriptor, utf8 (entry.name), Links::notFollowed, info) || ! isAbandoned (*work, info))
        {
            holds.push_back (entry);
            continue;
        }

        if (work->cameFrom.isNotEmpty())
        {
            const auto listedAs = putBack (*this, entry.name, work->isCut ? wholeNameOf (fileOf (entry.name), work->cameFrom) : work->cameFrom);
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

        if (const auto inside = isFolder ? ::openat (descriptor, utf8 (entry.name), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1; inside >= 0)
        {
            for (const auto& made : entriesAt (inside))
                ::unlinkat (inside, utf8 (made.name), 0);

            ::close (inside);
        }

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

    if (! lookAtEntry (descriptor, utf8 (name), Links::notFollowed, file))
        found.kind = errno == ENOENT ? Kind::none : Kind::unknown;
    else if (S_ISLNK (file.st_mode) && ! lookAtEntry (descriptor, utf8 (name), Links::followed, file))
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
    const auto folds = made >= 0 && ::close (made) == 0 && lookAtEntry (descriptor, inProbe (b).c_str(), Links::notFollowed, info);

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
    return writeThen ({ descriptor, name.toStdString() }, bytes, mode, [mode] (const Place& temporary, const Place& target)
    {
        return moveInto (temporary, target, mode);
    });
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
        case Outcome::sourceKept:     return "written, but the file it came from could not be removed" + reason;
        case Outcome::targetExists:   return "a file of that name exists" + reason;
        case Outcome::noSpace:        return "no space left on the device" + reason;
        case Outcome::notWritable:    return "the folder or the file is not writable" + reason;
        case Outcome::changed:        return "the file is no longer the one it was";
        case Outcome::failed:         break;
    }

    return "the file could not be written" + reason;
}

OpenedFolder::Result OpenedFolder::moveIfFree (const juce::String& from, const juce::String& to) const
{
    const auto error = takeIfFree ({ descriptor, from.toStdString() }, { descriptor, to.toStdString() }, false).error;
    return error == 0 ? Result { Outcome::written, 0 } : Result::failedWith (error);
}

OpenedFolder::Result OpenedFolder::whileUnchanged (const juce::String& name, const Look& was,
                                                   const std::function<Result (const juce::String& aside)>& act, bool actMovesCopy) const
{
    // Never onto a copy still waiting there: a later process of the same number makes the same names.
    juce::String aside;
    auto error = EEXIST;

    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt)
        error = takeIfFree ({ descriptor, name.toStdString() }, { descriptor, (aside = hiddenName (name)).toStdString() }, false).error;

    // A name taken here is one of this process's hidden names: never the name asked about.
    if (error != 0)
        return error == ENOENT ? Result { Outcome::changed, 0 } : error == EEXIST ? Result { Outcome::failed, error } : Result::failedWith (error);

    // Asked of the drive itself: a client's cache may still tell of the file this name held before.
    struct stat now;
    const auto unchanged = lookAtEntry (descriptor, utf8 (aside), Links::followed, now, Asked::ofTheDrive) && isUnchangedSince (now, was.file);
    auto done = unchanged ? act (aside) : Result { Outcome::changed, 0 };

    // A copy the drive will not let go is listed again.
    if (done.wasWritten() && ! actMovesCopy && ::unlinkat (descriptor, utf8 (aside), 0) != 0 && errno != ENOENT)
        done = { Outcome::sourceKept, errno };

    if (done.wasWritten())
        return ::fsync (descriptor), done;

    // Anything else put under the name meanwhile (another instance's save) is never left only here.
    return putBack (*this, aside, name).isEmpty() ? Result { Outcome::failed, 0 } : done;
}

OpenedFolder::Result OpenedFolder::removeIfUnchanged (const juce::String& name, const Look& was) const
{
    return whileUnchanged (name, was, [] (const juce::String&) { return Result { Outcome::written, 0 }; });
}

OpenedFolder::Result OpenedFolder::moveUnchanged (const juce::String& name, const Look& was, const juce::String& to, Mode mode,
                                                  const juce::MemoryBlock* newBytes) const
{
    const Place named { descriptor, to.toStdString() };

    // New bytes land first, so that the entry is away only for the moves that follow.
    if (newBytes != nullptr)
        return writeThen (named, *newBytes, mode, [&] (const Place& temporary, const Place& target)
        {
            return whileUnchanged (name, was, [&] (const juce::String&) { return moveInto (temporary, target, mode); });
        }, to == name ? std::optional (was.file) : std::nullopt);

    return whileUnchanged (name, was, [&] (const juce::String& aside) { return moveInto ({ descriptor, aside.toStdString() }, named, mode); }, true);
}

juce::String OpenedFolder::temporaryName()
{
    return hiddenName();
}
