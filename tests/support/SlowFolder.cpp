/*
 * Runs the vantrel-slowfs tool as a child process that mounts a source folder at a mount point,
 * waits up to ten seconds for the mount to appear, and later signals the tool to stall or answer
 * again. When the tool isn't built in, or the process isn't root, or /dev/fuse can't be opened,
 * the constructor returns with pid at -1 and mounted false, so stall and answerAgain do nothing.
 * The destructor ends the tool and detaches any mount still left. The tool's log is parsed into
 * Requests, a line each.
 */
#include "SlowFolder.h"

#include <algorithm>
#include <csignal>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

extern char** environ;

namespace testing_support
{
    namespace
    {
        // The mount counts as in place when the folder's device differs from its parent's; if
        // either stat fails the answer is false.
        bool isMountPoint (const juce::File& folder)
        {
            struct stat inside, above;
            return stat (folder.getFullPathName().toRawUTF8(), &inside) == 0
                && stat (folder.getParentDirectory().getFullPathName().toRawUTF8(), &above) == 0
                && inside.st_dev != above.st_dev;
        }
    }

    SlowFolder::SlowFolder (const juce::File& source, const juce::File& where, int delayMs, Links links, const juce::File& log,
                            const juce::StringArray& options)
        : mountPoint (where)
    {
       #ifdef VANTREL_SLOW_FS
        if (geteuid() != 0 || access ("/dev/fuse", R_OK | W_OK) != 0 || ! juce::File (VANTREL_SLOW_FS).existsAsFile())
            return;

        mountPoint.createDirectory();
        // These strings are kept as locals so the pointers taken from them stay valid until
        // posix_spawn has copied the arguments.
        const juce::String delay (delayMs), logArgument ("log=" + log.getFullPathName());
        std::vector<const char*> arguments { VANTREL_SLOW_FS, source.getFullPathName().toRawUTF8(), mountPoint.getFullPathName().toRawUTF8(),
                                             delay.toRawUTF8() };

        if (links == Links::refused)
            arguments.push_back ("nolinks");

        if (log != juce::File())
            arguments.push_back (logArgument.toRawUTF8());

        for (const auto& option : options)
            arguments.push_back (option.toRawUTF8());

        // posix_spawn needs the argument list to end with a null pointer.
        arguments.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // The tool's standard output is sent to /dev/null in the child.
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);

        if (posix_spawn (&pid, VANTREL_SLOW_FS, &actions, nullptr, const_cast<char**> (arguments.data()), environ) != 0)
            pid = -1;

        posix_spawn_file_actions_destroy (&actions);

        // The mount is in place once the folder is on another device than its parent.
        for (const auto giveUp = juce::Time::getMillisecondCounter() + 10000; pid > 0 && juce::Time::getMillisecondCounter() < giveUp;)
        {
            if ((mounted = isMountPoint (mountPoint)))
                break;

            // A child that already exited is reaped here and pid set to -1, which ends the wait at
            // once instead of polling until the ten seconds run out.
            if (waitpid (pid, nullptr, WNOHANG) == pid)
                pid = -1;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
       #else
        juce::ignoreUnused (source, delayMs, links, log, options);
       #endif
    }

    SlowFolder::~SlowFolder()
    {
        if (pid > 0)
        {
            answerAgain();   // a request left stalled would hold the tool's end
            // SIGTERM, then a blocking waitpid, so the tool is gone and reaped before the mount is
            // checked below.
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }

        // A tool that could not unmount (a request it was answering, say) leaves it detached.
        if (isMountPoint (mountPoint))
            umount2 (mountPoint.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    // SIGUSR1 stalls the tool and SIGUSR2 resumes it; with no tool running both are no-ops.
    void SlowFolder::stall() const         { if (pid > 0) kill (pid, SIGUSR1); }
    void SlowFolder::answerAgain() const   { if (pid > 0) kill (pid, SIGUSR2); }

    bool SlowFolder::Request::operator== (const Request& other) const
    {
        return thread == other.thread && operation == other.operation && path == other.path;
    }

    std::vector<SlowFolder::Request> SlowFolder::requestsIn (const juce::File& log)
    {
        std::vector<Request> requests;
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());

        for (const auto& line : lines)
        {
            // A line is "THREAD OPERATION PATH"; the path is everything after the second space, so
            // it may hold spaces. "1234 getattr /a.xml" gives {1234, "getattr", "/a.xml"}; a line
            // without a space is skipped.
            const auto afterThread = line.fromFirstOccurrenceOf (" ", false, false);

            if (afterThread.isNotEmpty())
                requests.push_back ({ line.upToFirstOccurrenceOf (" ", false, false).getIntValue(),
                                      afterThread.upToFirstOccurrenceOf (" ", false, false),
                                      afterThread.fromFirstOccurrenceOf (" ", false, false) });
        }

        return requests;
    }

    int SlowFolder::stallsIn (const juce::File& log)
    {
        const auto requests = requestsIn (log);
        // Counts the entries whose operation is "stalled", one per operation that began to wait.
        return (int) std::count_if (requests.begin(), requests.end(), [] (const Request& r) { return r.operation == "stalled"; });
    }
}
