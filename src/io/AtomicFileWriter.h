#pragma once

#include <juce_core/juce_core.h>

/** Writes every file the plug-in replaces (settings, presets) so that a reader sees the old file
    or the whole new one, never a part: the bytes go to a file beside the target, every one of them
    is checked to have landed, the file is synced, and only then is it renamed over the target (or,
    for a new file, linked in only where the name is still free).

    On any failure the old target is left byte-identical, no temporary file stays behind, and the
    result says why. An existing target's permissions are kept; a target that is a symbolic link
    stays one (the file it leads to is replaced). The work is OpenedFolder's, which does it for an
    entry of a folder already opened; here is what it answers, and the write of a file by its path. */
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

        /** What a step that failed with this errno means. */
        static Result failedWith (int error);
    };

    static Result write (const juce::File& target, const juce::MemoryBlock& bytes, Mode mode = Mode::replace);

    /** How OpenedFolder::removeIfUnchanged ended. */
    enum class Removal { removed, changed, refused };
};
