#pragma once

#include "FolderEntries.h"

#include <sys/stat.h>

class OpenedFolder;

/** Writes every file the plug-in replaces (settings, presets) so that a reader sees the old file
    or the whole new one, never a part: the bytes go to a file beside the target, every one of them
    is checked to have landed, the file is synced, and only then is it renamed over the target (or,
    for a new file, linked in only where the name is still free).

    On any failure the old target is left byte-identical, no temporary file stays behind, and the
    result says why. An existing target's permissions are kept; a target that is a symbolic link
    stays one (the file it leads to is replaced). */
class AtomicFileWriter
{
public:
    enum class Mode
    {
        replace,    // the target's old content, if any, is replaced
        createNew   // fails with targetExists where the name is taken, whatever by
    };

    enum class Outcome { written, targetExists, noSpace, notWritable, failed };

    struct Result
    {
        Outcome outcome = Outcome::failed;
        int error = 0;   // errno of the step that failed

        bool wasWritten() const noexcept    { return outcome == Outcome::written; }

        /** Why it failed, for a log line: "no space left on the device", ... */
        juce::String describe() const;
    };

    static Result write (const juce::File& target, const void* data, size_t size, Mode mode = Mode::replace);
    static Result write (const juce::File& target, const juce::MemoryBlock& bytes, Mode mode = Mode::replace);

    /** write, of an entry of an opened folder: the drive is asked about that entry alone. */
    static Result write (const OpenedFolder& folder, const juce::String& name, const void* data, size_t size,
                         Mode mode = Mode::replace);

    /** Moves a file to a name only while nothing bears it, as write's createNew puts its file in
        place: a rename that never replaces, else a new link (the source then goes while it is still
        that file), else (drives with neither: FAT, exFAT) a plain rename once a look finds the name
        free. targetExists where the name is taken, whatever by. */
    static Result moveToFreeName (const juce::File& source, const juce::File& target);

    /** moveToFreeName, between two entries of an opened folder. */
    static Result moveToFreeName (const OpenedFolder& folder, const juce::String& source, const juce::String& target);

    /** Removes an entry only while it is still the file it was (links followed: the same file, of
        the same size and time): it is moved aside first and looked at there, and anything else put
        under the name meanwhile goes back (changed). refused where the folder would not let it
        go (a folder where only owners remove). */
    enum class Removal { removed, changed, refused };
    static Removal removeIfUnchanged (const OpenedFolder& folder, const juce::String& name, const struct stat& was);

    /** A hidden name, short, of this process and this call alone, for a file or folder that is only
        on its way: a later listing tells it from one a process still running may finish. */
    static juce::String temporaryName();

    /** Removes, of a folder's listed entries, the temporaries that processes which have ended left
        behind (killed, or ended with their work abandoned). */
    static void removeAbandonedTemporaries (const OpenedFolder& folder, const std::vector<FolderEntries::Entry>& entries);
};
