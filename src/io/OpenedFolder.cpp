#include "OpenedFolder.h"
#include "EntryStatus.h"

#include <cstring>
#include <utility>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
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
}

OpenedFolder::OpenedFolder (const juce::File& f)
    : folder (f),
      descriptor (::open (f.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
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

OpenedFolder& OpenedFolder::operator= (OpenedFolder&& other) noexcept
{
    if (this != &other)
    {
        if (descriptor >= 0)
            ::close (descriptor);

        folder = std::move (other.folder);
        descriptor = std::exchange (other.descriptor, -1);
    }

    return *this;
}

juce::File OpenedFolder::fileOf (const juce::String& name) const
{
    return FolderEntries::childOf (folder, name);
}

std::vector<FolderEntries::Entry> OpenedFolder::entries() const
{
    using Listed = FolderEntries::Kind;
    std::vector<FolderEntries::Entry> found;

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
    const auto probe = AtomicFileWriter::temporaryName().toStdString();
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
    const auto reading = UntrustedInput::readFile (*this, name, maxBytes, data, shouldStop, opened != nullptr ? &opened->file : nullptr);

    if (opened != nullptr && reading == UntrustedInput::FileReading::read)
        opened->kind = Kind::regularFile;

    return reading;
}

AtomicFileWriter::Result OpenedFolder::write (const juce::String& name, const juce::MemoryBlock& bytes, AtomicFileWriter::Mode mode) const
{
    return AtomicFileWriter::write (*this, name, bytes.getData(), bytes.getSize(), mode);
}

AtomicFileWriter::Result OpenedFolder::moveIfFree (const juce::String& from, const juce::String& to) const
{
    return AtomicFileWriter::moveToFreeName (*this, from, to);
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

AtomicFileWriter::Removal OpenedFolder::removeIfUnchanged (const juce::String& name, const Look& was) const
{
    return AtomicFileWriter::removeIfUnchanged (*this, name, was.file);
}
