#include "SetAsideCopies.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace
{
    /** Renames without ever replacing a file of that name. */
    bool renameIfFree (const juce::File& source, const juce::File& target)
    {
        const auto from = source.getFullPathName().toStdString(), to = target.getFullPathName().toStdString();

        if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return true;

        if (errno != EINVAL && errno != ENOSYS)
            return false;

        // A file system without the flag: a new link fails on a name that is taken too.
        return ::link (from.c_str(), to.c_str()) == 0 && ::unlink (from.c_str()) == 0;
    }

    /** Which copy of its second a stamp names: 1 for the first, then its counter. */
    int copyNumberOf (const juce::String& stamp)
    {
        return stamp.length() > 16 ? stamp.substring (16).getIntValue() : 1;
    }
}

SetAsideCopies::SetAsideCopies (const juce::File& file, int maxCopiesKept)
    : original (file), maxCopies (maxCopiesKept)
{
}

juce::File SetAsideCopies::setAside() const
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    int number = 1;

    for (auto& copy : copies())
        if (const auto other = stampOf (copy); other.startsWith (stamp))
            number = juce::jmax (number, copyNumberOf (other) + 1);

    for (const auto last = number + 100; number < last; ++number)
    {
        const auto target = original.getSiblingFile (original.getFileName() + "." + stamp
                                                     + (number > 1 ? "-" + juce::String (number) : juce::String()) + ".damaged");

        if (renameIfFree (original, target))
        {
            const auto kept = copies();

            for (int i = maxCopies; i < kept.size(); ++i)
                kept.getReference (i).deleteFile();

            return target;
        }

        if (errno != EEXIST)
            return {};
    }

    return {};
}

juce::Array<juce::File> SetAsideCopies::copies() const
{
    juce::Array<juce::File> found;

    for (auto& candidate : original.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.damaged",
                                                                         juce::File::FollowSymlinks::no))
        if (stampOf (candidate).isNotEmpty())
            found.add (candidate);

    const auto age = [this] (const juce::File& copy)
    {
        const auto stamp = stampOf (copy);
        return stamp.substring (0, 15) + juce::String (copyNumberOf (stamp)).paddedLeft ('0', 6);
    };

    std::sort (found.begin(), found.end(), [&age] (const juce::File& a, const juce::File& b) { return age (a) > age (b); });
    return found;
}

/** The part between "<name>." and ".damaged" of a copy set aside (date, time and an optional
    counter: "20250131-235959" or "20250131-235959-2"), or empty. */
juce::String SetAsideCopies::stampOf (const juce::File& candidate) const
{
    const auto prefix = original.getFileName() + ".";
    const auto name = candidate.getFileName();

    if (! name.startsWith (prefix) || ! name.endsWith (".damaged"))
        return {};

    const auto stamp = name.substring (prefix.length(), name.length() - 8);
    const auto isDateAndTime = stamp.length() >= 15 && stamp.substring (0, 8).containsOnly ("0123456789")
                            && stamp[8] == '-' && stamp.substring (9, 15).containsOnly ("0123456789");
    const auto counter = stamp.substring (15);
    const auto hasCounter = counter.isEmpty() || (counter.startsWithChar ('-') && counter.length() > 1
                                                  && counter.substring (1).containsOnly ("0123456789"));

    return isDateAndTime && hasCounter ? stamp : juce::String();
}
