#pragma once

#include <juce_core/juce_core.h>

/** An exclusive flock(2) on an existing file or folder, held for as long as the object lives.

    The target is opened read-only: a lock needs no write permission, so a lock file or folder
    that another user (or a run under sudo) owns never stands in the way of anyone who may read it.
    Another holder is waited for up to a deadline, never longer; the wait sleeps until the target
    is closed somewhere (inotify), and nothing is polled. */
class FileLock
{
public:
    enum class Outcome
    {
        held,           // this object holds the lock
        busy,           // another holder kept it past the deadline
        unavailable     // the target cannot be opened (missing, no permission); see error()
    };

    /** Takes the lock, waiting for another holder until juce::Time::getMillisecondCounter()
        reaches the deadline (a deadline already passed makes one attempt). */
    FileLock (const juce::File& target, juce::uint32 deadline);
    ~FileLock();

    Outcome getOutcome() const noexcept     { return outcome; }
    bool isHeld() const noexcept            { return outcome == Outcome::held; }

    /** errno of the step that failed, or 0. */
    int getError() const noexcept           { return error; }

private:
    bool waitForClose (const juce::File& target, juce::uint32 deadline);

    int fd = -1;
    Outcome outcome = Outcome::unavailable;
    int error = 0;

    JUCE_DECLARE_NON_COPYABLE (FileLock)
};
