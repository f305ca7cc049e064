/*
 * Maps an errno to an outcome and a log text, and writes a file by its path: the parent folder is
 * opened and the write of the entry is handed to that opened folder, while a folder that cannot be
 * opened yields the outcome of the opening's errno.
 */
#include "AtomicFileWriter.h"
#include "OpenedFolder.h"

#include <cerrno>
#include <system_error>

AtomicFileWriter::Result AtomicFileWriter::Result::failedWith (int error)
{
    // Any errno not listed, 0 included, gives failed: ENOENT gives failed, while EROFS gives
    // notWritable.
    switch (error)
    {
        case ENOSPC: case EDQUOT: case EFBIG:   return { Outcome::noSpace, error };
        case EACCES: case EPERM: case EROFS:    return { Outcome::notWritable, error };
        case EEXIST:                            return { Outcome::targetExists, error };
        default:                                return { Outcome::failed, error };
    }
}

juce::String AtomicFileWriter::Result::describe() const
{
    // The reason in brackets is added only for a nonzero errno.
    const auto reason = error != 0 ? " (" + juce::String (std::generic_category().message (error)) + ")" : juce::String();

    switch (outcome)
    {
        case Outcome::written:        return "written";
        case Outcome::targetExists:   return "a file of that name exists" + reason;
        case Outcome::noSpace:        return "no space left on the device" + reason;
        case Outcome::notWritable:    return "the folder or the file is not writable" + reason;
        case Outcome::failed:         break;
    }

    return "the file could not be written" + reason;
}

AtomicFileWriter::Result AtomicFileWriter::write (const juce::File& target, const juce::MemoryBlock& bytes, Mode mode)
{
    const OpenedFolder folder (target.getParentDirectory());

    // errno is still the opening's.
    return folder.isOpen() ? folder.write (target.getFileName(), bytes, mode) : Result::failedWith (errno);
}
