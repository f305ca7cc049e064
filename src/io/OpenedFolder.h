#pragma once

#include "UntrustedInput.h"

#include <sys/stat.h>
#include <vector>

/** A folder opened once for work on its entries: each operation names an entry, so the drive is
    asked about it alone, never about each folder of a path again (a network home on a slow link
    answers one look-up at a time). Links among the entries are followed as a path follows them.
    Work under way has a hidden name that tells whose it is (machine, pid namespace, process) and,
    for a copy moved aside, which entry it came from.

    It writes every file the plug-in replaces (settings, presets) so that a reader sees the old file
    or the whole new one: the bytes go to a file beside the target, are checked to have landed and
    synced, and only then renamed over it (a new file is moved in only while its name is free). A
    failure leaves the old target byte-identical and no temporary behind, and says why. A target's
    permissions are kept; one that is a symbolic link stays one (the file it leads to is replaced). */
class OpenedFolder
{
public:
    explicit OpenedFolder (const juce::File& folder);
    ~OpenedFolder();

    OpenedFolder (OpenedFolder&&) noexcept;

    bool isOpen() const noexcept                     { return descriptor >= 0; }
    const juce::File& getFolder() const noexcept     { return folder; }

    /** The entry's path, whatever its name's first character: JUCE's getChildFile takes a name
        beginning with "~" for a home folder. */
    juce::File fileOf (const juce::String& name) const;

    /** The folder's descriptor, for the io floor's own calls that work inside it. */
    int getDescriptor() const noexcept               { return descriptor; }

    /** An entry as the folder lists it: a link as itself, not followed. */
    enum class Listed { file, folder, link, other };
    struct Entry { juce::String name; Listed kind; };

    /** Every entry but "." and ".."; empty when the folder cannot be read whole. The one listing of
        folders in the plug-in: a name whose bytes are no UTF-8 is left out, as no juce::File can
        name it and JUCE 7 makes texts of such names in a way that writes past their end. */
    std::vector<Entry> entries() const;

    /** Tidies the listed work nobody will finish: of an ended process (told by its number and start)
        of this machine and pid namespace, or anyone else's a day old (an old name tells neither); the
        list then names what the folder holds. A copy moved aside goes back under its own name while
        free, else "name (2).ext" and on, and goes only where its own name holds its bytes; anything
        else is removed, a folder through its own descriptor. */
    void tidyAbandonedWork (std::vector<Entry>& listed) const;

    /** What a name leads to, links followed: nothing bears it; a regular file; a folder; anything
        else (a pipe, a device, a dangling link); or no answer (the look failed: an I/O error). */
    enum class Kind { none, regularFile, folder, other, unknown };

    /** A name's kind and, when it leads somewhere, what the drive says of that file. */
    struct Look
    {
        Kind kind = Kind::unknown;
        struct stat file {};
    };

    Look look (const juce::String& name) const;

    /** Whether two names of regular files open one entry, as the drive says: the same file; or, for
        two names that differ only in letter case on a drive that numbers each spelling apart
        (exFAT through FUSE), whether in an empty folder of its own the drive opens a file named a
        by the name b. Equal bytes are no such answer: two files may hold them. */
    bool areOneEntry (const juce::String& a, const Look& lookOfA, const juce::String& b, const Look& lookOfB) const;

    /** UntrustedInput::readFile, inside this folder; a file read whole is looked at as opened. */
    UntrustedInput::FileReading read (const juce::String& name, juce::int64 maxBytes, juce::MemoryBlock& data,
                                      const std::function<bool()>& shouldStop = {}, Look* opened = nullptr) const;

    enum class Mode
    {
        replace,    // the target's old content, if any, is replaced
        createNew   // fails with targetExists where the name is taken, whatever by
    };

    /** changed: the entry is no longer the file it was (gone, or another file now, which stays);
        sourceKept: the target holds the bytes, but the entry they came from could not go. */
    enum class Outcome { written, sourceKept, targetExists, noSpace, notWritable, changed, failed };

    struct Result
    {
        Outcome outcome = Outcome::failed;
        int error = 0;   // errno of the step that failed

        bool wasWritten() const noexcept    { return outcome == Outcome::written; }
        bool isInPlace() const noexcept     { return wasWritten() || outcome == Outcome::sourceKept; }

        /** Why it failed, for a log line: "no space left on the device", ... */
        juce::String describe() const;

        /** What a step that failed with this errno means. */
        static Result failedWith (int error);
    };

    /** Writes an entry whole; the folder is synced. */
    Result write (const juce::String& name, const juce::MemoryBlock& bytes, Mode mode = Mode::replace) const;

    /** Writes a file whole by its path, through its folder. */
    static Result writeFile (const juce::File& target, const juce::MemoryBlock& bytes);

    /** Moves an entry to a name only while nothing bears it, in one step (a kill leaves it under
        one of the two names, never hidden): targetExists where the name is taken, whatever by. */
    Result moveIfFree (const juce::String& from, const juce::String& to) const;

    /** The one way every act on an existing entry takes, only while it is still the file it was
        (links followed: the same file, of the same size and time). The entry is moved aside (never
        onto a copy waiting there) and looked at as the drive itself answers; where it is gone or
        another file now (changed), where the act fails, or where the copy cannot be removed
        (sourceKept), the copy goes back as tidyAbandonedWork puts copies back (failed where it
        could not). removeIfUnchanged removes it; moveUnchanged moves it to a name (even its own),
        only while free (createNew) or over what bears it (replace), as it is or as a new file of
        new bytes written first, beside the file a link of that name leads to, with the
        permissions of the file it replaces or, under its own name, of the entry. */
    Result removeIfUnchanged (const juce::String& name, const Look& was) const;
    Result moveUnchanged (const juce::String& name, const Look& was, const juce::String& to, Mode mode,
                          const juce::MemoryBlock* newBytes = nullptr) const;

    /** A hidden name of this process and this call alone, for a file or folder that is only on its
        way (see tidyAbandonedWork). */
    static juce::String temporaryName();

private:
    /** Runs act on the entry moved aside, given the copy's hidden name, while it is unchanged; the
        copy then goes, unless act moves it on. */
    Result whileUnchanged (const juce::String& name, const Look& was, const std::function<Result (const juce::String& aside)>& act,
                           bool actMovesCopy = false) const;

    juce::File folder;
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (OpenedFolder)
};
