#include "FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace
{
    bool tryLock (int fd, int& error)
    {
        int result;

        while ((result = ::flock (fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {}

        error = result == 0 ? 0 : errno;
        return result == 0;
    }

    /** An inotify descriptor watching one path for closes; invalid where inotify is not to be had. */
    class CloseWatch
    {
    public:
        explicit CloseWatch (const juce::File& target)
            : fd (::inotify_init1 (IN_CLOEXEC | IN_NONBLOCK))
        {
            if (fd >= 0 && ::inotify_add_watch (fd, target.getFullPathName().toRawUTF8(), IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0)
            {
                ::close (fd);
                fd = -1;
            }
        }

        ~CloseWatch()
        {
            if (fd >= 0)
                ::close (fd);
        }

        bool isValid() const noexcept   { return fd >= 0; }

        /** Sleeps until something closes the target or the time runs out; false when it ran out. */
        bool waitForClose (int milliseconds) const
        {
            pollfd request { fd, POLLIN, 0 };
            const auto ready = ::poll (&request, 1, milliseconds);

            // A signal's interruption counts as a wake: the caller looks at the lock and the time again.
            if (ready <= 0)
                return ready < 0 && errno == EINTR;

            char events[4096];
            while (::read (fd, events, sizeof (events)) > 0) {}
            return true;
        }

    private:
        int fd;

        JUCE_DECLARE_NON_COPYABLE (CloseWatch)
    };
}

FileLock::FileLock (const juce::File& target, juce::uint32 deadline)
    : fd (::open (target.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK))
{
    if (fd < 0)
    {
        error = errno;
        return;
    }

    if (tryLock (fd, error))
    {
        outcome = Outcome::held;
        return;
    }

    if (error == EWOULDBLOCK && waitForClose (target, deadline))
    {
        outcome = Outcome::held;
        return;
    }

    outcome = error == EWOULDBLOCK ? Outcome::busy : Outcome::unavailable;
    ::close (fd);
    fd = -1;
}

FileLock::~FileLock()
{
    if (fd >= 0)
        ::close (fd);
}

bool FileLock::waitForClose (const juce::File& target, juce::uint32 deadline)
{
    const auto remaining = [deadline] { return (int) (deadline - juce::Time::getMillisecondCounter()); };

    if (remaining() <= 0)
        return false;

    // A holder lets go when it closes the target (or ends); each close wakes one more attempt.
    // The watch starts before the next attempt, so a close between the two is not missed.
    const CloseWatch watch (target);

    if (! watch.isValid())
        return false;

    for (;;)
    {
        if (tryLock (fd, error))
            return true;

        const auto left = remaining();

        if (error != EWOULDBLOCK || left <= 0 || ! watch.waitForClose (left))
            return false;
    }
}
