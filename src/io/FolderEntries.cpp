#include "FolderEntries.h"
#include "UntrustedInput.h"

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace
{
    FolderEntries::Kind kindOf (mode_t mode)
    {
        using Kind = FolderEntries::Kind;
        return S_ISREG (mode) ? Kind::file : S_ISDIR (mode) ? Kind::folder : S_ISLNK (mode) ? Kind::link : Kind::other;
    }
}

juce::File FolderEntries::Entry::in (const juce::File& folder) const
{
    // A leading "./" makes any name relative; JUCE drops it again.
    return folder.getChildFile ("./" + name);
}

std::vector<FolderEntries::Entry> FolderEntries::of (const juce::File& folder)
{
    std::vector<Entry> entries;
    auto* dir = ::opendir (folder.getFullPathName().toRawUTF8());

    if (dir == nullptr)
        return entries;

    while (auto* entry = ::readdir (dir))
    {
        const auto length = std::strlen (entry->d_name);

        if (! UntrustedInput::isWellFormedUtf8 (entry->d_name, length)
             || std::strcmp (entry->d_name, ".") == 0 || std::strcmp (entry->d_name, "..") == 0)
            continue;

        // Most file systems tell the kind in the entry; the others are asked.
        auto kind = Kind::other;

        switch (entry->d_type)
        {
            case DT_REG:    kind = Kind::file; break;
            case DT_DIR:    kind = Kind::folder; break;
            case DT_LNK:    kind = Kind::link; break;
            case DT_UNKNOWN:
            {
                struct stat info;

                if (::fstatat (::dirfd (dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;

                kind = kindOf (info.st_mode);
                break;
            }
            default:        break;
        }

        entries.push_back ({ juce::String::fromUTF8 (entry->d_name, (int) length), kind });
    }

    ::closedir (dir);
    return entries;
}
