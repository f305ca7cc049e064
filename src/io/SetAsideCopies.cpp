/*
 * Moves a damaged file aside under a name stamped with the current second, and keeps only the
 * newest few such copies beside it. setAside picks the next counter for that second from copies(),
 * moves the file with moveIfFree so no existing copy is overwritten, then prunes the oldest.
 * copies lists the folder once, keeps entries stampOf accepts and sorts them newest first.
 */
#include "SetAsideCopies.h"
#include "OpenedFolder.h"

#include <cerrno>
#include <climits>

namespace
{
    /** Which copy of its second a stamp names: 1 for the first, then its counter. */
    int copyNumberOf (const juce::String& stamp)
    {
        // The date and time take 15 characters and a counter follows the dash at index 15, so
        // "20250131-235959-3" gives 3 and a bare stamp gives 1.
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

    // Starts above the highest counter already used this second: with copies -1 and -2 present,
    // the first try is 3.
    for (auto& copy : copies())
        if (const auto other = stampOf (copy); other.startsWith (stamp))
            number = juce::jmax (number, copyNumberOf (other) + 1);

    const OpenedFolder folder (original.getParentDirectory());

    // At most 100 numbers are tried; a taken name moves on to the next number, and any other
    // failure ends the loop at once.
    for (const auto last = number + 100; number < last; ++number)
    {
        const auto target = original.getSiblingFile (original.getFileName() + "." + stamp
                                                     + (number > 1 ? "-" + juce::String (number) : juce::String()) + ".damaged");

        // The copies are counted and pruned by their paths: one no path can name would stay for good.
        const auto moved = target.getFullPathName().getNumBytesAsUTF8() < PATH_MAX ? folder.moveIfFree (original.getFileName(), target.getFileName())
                                                                                   : OpenedFolder::Result::failedWith (ENAMETOOLONG);

        if (moved.wasWritten())
        {
            const auto kept = copies();

            // copies() lists newest first, so every entry past the first maxCopies is an older
            // one.
            for (int i = maxCopies; i < kept.size(); ++i)
                kept.getReference (i).deleteFile();

            return target;
        }

        if (moved.outcome != OpenedFolder::Outcome::targetExists)
        {
            // The empty File is the failure sign, and errno carries the failing step's error with
            // it.
            errno = moved.error;
            return {};
        }
    }

    return {};
}

juce::Array<juce::File> SetAsideCopies::copies() const
{
    juce::Array<juce::File> found;

    const OpenedFolder folder (original.getParentDirectory());

    for (const auto& entry : folder.entries())
        if (entry.kind != OpenedFolder::Listed::folder)
            if (const auto candidate = folder.fileOf (entry.name); stampOf (candidate).isNotEmpty())
                found.add (candidate);

    const auto age = [this] (const juce::File& copy)
    {
        const auto stamp = stampOf (copy);
        // The counter is padded to six digits so text order matches number order: copy 10 keys as
        // 000010 and sorts after copy 9's 000009.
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
    // Only eight digits, a dash and six digits, optionally followed by a dash and digits, count as
    // a stamp, so another file sharing the prefix and suffix is never listed or pruned.
    const auto isDateAndTime = stamp.length() >= 15 && stamp.substring (0, 8).containsOnly ("0123456789")
                            && stamp[8] == '-' && stamp.substring (9, 15).containsOnly ("0123456789");
    const auto counter = stamp.substring (15);
    const auto hasCounter = counter.isEmpty() || (counter.startsWithChar ('-') && counter.length() > 1
                                                  && counter.substring (1).containsOnly ("0123456789"));

    return isDateAndTime && hasCounter ? stamp : juce::String();
}
