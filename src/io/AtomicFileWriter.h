#pragma once

#include <juce_core/juce_core.h>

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
        place: a rename that never replaces, else a new link, else (drives without links: FAT,
        exFAT) the name claimed by an exclusive create and the file renamed onto it. targetExists
        where the name is taken, whatever by. */
    static Result moveToFreeName (const juce::File& source, const juce::File& target);

    /** moveToFreeName, between two entries of an opened folder. */
    static Result moveToFreeName (const OpenedFolder& folder, const juce::String& source, const juce::String& target);
};
