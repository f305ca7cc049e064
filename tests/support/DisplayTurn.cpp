/*
 * Helpers for the window tests: starting programs with posix_spawnp and chosen descriptors and
 * environment, running a command to its end, waiting for or ending a process, and asking X whether
 * a window manager runs. DisplayTurn hands the X display to one test process at a time through a
 * flock on a per-display file, and counts users within a process under a mutex. The first take
 * locks the file and may start openbox; the last giveBack ends that window manager and unlocks, so
 * each take needs a matching giveBack.
 */
#include "DisplayTurn.h"

#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace testing_support
{
    bool isOnPath (const juce::String& program)
    {
        // Looks for a file of that name in each PATH folder; whether it is executable is not
        // checked.
        for (const auto& folder : juce::StringArray::fromTokens (juce::String (std::getenv ("PATH")), ":", {}))
            if (juce::File (folder).getChildFile (program).existsAsFile())
                return true;

        return false;
    }

    int spawnProcess (const juce::StringArray& arguments, const juce::StringPairArray& environment,
                      int input, int output, int error)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // A negative descriptor leaves the child this process's own stream.
        if (input >= 0)  posix_spawn_file_actions_adddup2 (&actions, input, STDIN_FILENO);
        if (output >= 0) posix_spawn_file_actions_adddup2 (&actions, output, STDOUT_FILENO);
        if (error >= 0)  posix_spawn_file_actions_adddup2 (&actions, error, STDERR_FILENO);

        std::vector<std::string> argumentText, environmentText;
        for (const auto& argument : arguments)
            argumentText.push_back (argument.toStdString());

        // Inherited variables come first, minus any key the caller sets, so each key appears once.
        for (auto** variable = environ; *variable != nullptr; ++variable)
        {
            const juce::String entry (*variable);
            if (! environment.containsKey (entry.upToFirstOccurrenceOf ("=", false, false)))
                environmentText.push_back (*variable);
        }

        for (const auto& key : environment.getAllKeys())
            environmentText.push_back ((key + "=" + environment[key]).toStdString());

        // The pointers refer into argumentText and environmentText, which live until the spawn has
        // returned.
        auto pointers = [] (std::vector<std::string>& texts)
        {
            std::vector<char*> result;
            for (auto& text : texts)
                result.push_back (text.data());
            result.push_back (nullptr);
            return result;
        };

        auto argv = pointers (argumentText);
        auto envp = pointers (environmentText);
        pid_t pid = -1;
        // posix_spawnp searches PATH for argv[0] and returns an error number rather than -1 on
        // failure.
        const auto failed = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);
        return failed != 0 ? -1 : (int) pid;
    }

    CommandResult runCommand (const juce::StringArray& arguments, bool readOutput)
    {
        CommandResult result;
        int output[2] = { -1, -1 };

        // Output goes either to a pipe read below or to /dev/null; O_CLOEXEC keeps these
        // descriptors out of other children.
        if (readOutput ? pipe2 (output, O_CLOEXEC) != 0 : (output[1] = open ("/dev/null", O_WRONLY | O_CLOEXEC)) < 0)
            return result;

        auto pid = spawnProcess (arguments, {}, -1, output[1], -1);
        ::close (output[1]);

        if (readOutput)
        {
            juce::MemoryOutputStream text;

            // Reads to end of file; EINTR retries, any other error stops.
            for (char buffer[4096];;)
            {
                const auto got = ::read (output[0], buffer, sizeof (buffer));

                if (got > 0)
                    text.write (buffer, (size_t) got);
                else if (got == 0 || errno != EINTR)
                    break;
            }

            ::close (output[0]);
            result.output = text.toString();
        }

        if (pid > 0)
        {
            result.exitCode = waitForExit (pid, 60000);

            // A command still running after 60 s is ended and reaped, and its exit code stays -1.
            if (result.exitCode < 0)
                endProcess (pid);
        }

        return result;
    }

    int waitForExit (int pid, int timeoutMs)
    {
        for (auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;;)
        {
            int status = 0;
            const auto result = waitpid (pid, &status, WNOHANG);

            // A process ended by a signal reports 128 plus its number, e.g. SIGKILL (9) gives 137.
            if (result == pid)
                return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

            // A waitpid error, such as a pid already reaped, reports 0.
            if (result < 0 || juce::Time::getMillisecondCounter() > end)
                return result < 0 ? 0 : -1;

            juce::Thread::sleep (10);
        }
    }

    void endProcess (int& pid)
    {
        if (pid <= 0)
            return;

        kill (pid, SIGTERM);
        // SIGTERM first, SIGKILL after five seconds; the second wait reaps the process.
        if (waitForExit (pid, 5000) < 0)
        {
            kill (pid, SIGKILL);
            waitForExit (pid, 5000);
        }
        pid = -1;
    }

    bool displayHasWindowManager()
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        bool found = false;
        // With only-if-exists set, None means no window manager ever announced itself on this
        // display.
        const auto atom = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", True);

        if (atom != None)
        {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;

            // One window-typed item on the root window; a count above zero means a window manager
            // set it.
            if (XGetWindowProperty (display, DefaultRootWindow (display), atom, 0, 1, False, XA_WINDOW,
                                    &type, &format, &count, &remaining, &data) == Success)
                found = count > 0;

            if (data != nullptr)
                XFree (data);
        }

        XCloseDisplay (display);
        return found;
    }

    //==============================================================================
    DisplayTurn& DisplayTurn::get()
    {
        static DisplayTurn turn;
        return turn;
    }

    void DisplayTurn::take()
    {
        const std::lock_guard<std::mutex> guard (mutex);

        // Only the first user locks and starts anything; later takers just count.
        if (users++ > 0)
            return;

        const auto* display = std::getenv ("DISPLAY");
        // Keeps the digits and dots of DISPLAY, e.g. ":99.0" gives "99.0" and the lock file
        // /tmp/vantrel-display-99.0.lock.
        const auto name = juce::String (display != nullptr ? display : "").retainCharacters ("0123456789.");
        lockFd = open (("/tmp/vantrel-display-" + name + ".lock").toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lockFd >= 0)
            flock (lockFd, LOCK_EX);

        if (! displayHasWindowManager() && isOnPath ("openbox"))
        {
            windowManager = spawnProcess ({ "openbox" }, {}, -1, -1, -1);

            // Waits up to 500 × 10 ms = 5 s for openbox to claim the screen, then goes on either
            // way.
            for (int i = 0; i < 500 && windowManager > 0 && ! displayHasWindowManager(); ++i)
                juce::Thread::sleep (10);
        }
    }

    void DisplayTurn::giveBack()
    {
        const std::lock_guard<std::mutex> guard (mutex);

        if (--users > 0)
            return;

        // endProcess ignores a window manager never started (-1) and sets the id back to -1.
        endProcess (windowManager);

        if (lockFd >= 0)
        {
            flock (lockFd, LOCK_UN);
            close (lockFd);
            lockFd = -1;
        }
    }
}
