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

        if (got <= 0)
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

OpenedFolder::Kind OpenedFolder::kindOf (const juce::String& name) const
{
    // The entry itself first: a missing name or a plain file is one look-up.
    struct stat info;

    if (! lookAtEntry (descriptor, utf8 (name), false, info))
        return errno == ENOENT ? Kind::none : Kind::other;

    if (S_ISLNK (info.st_mode) && ! lookAtEntry (descriptor, utf8 (name), true, info))
        return Kind::other;

    return S_ISREG (info.st_mode) ? Kind::regularFile : S_ISDIR (info.st_mode) ? Kind::folder : Kind::other;
}

bool OpenedFolder::isSameFile (const juce::String& a, const juce::String& b) const
{
    struct stat first, second;
    return lookAtEntry (descriptor, utf8 (a), true, first) && lookAtEntry (descriptor, utf8 (b), true, second)
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

UntrustedInput::FileReading OpenedFolder::read (const juce::String& name, juce::int64 maxBytes, juce::MemoryBlock& data,
                                                const std::function<bool()>& shouldStop) const
{
    return UntrustedInput::readFile (*this, name, maxBytes, data, shouldStop);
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
