#pragma once

#include <juce_core/juce_core.h>
#include <mutex>

/** What the window tests share: child processes, and the virtual display, whose pointer,
    keyboard and stacking order belong to one test process at a time. */
namespace testing_support
{
    bool isOnPath (const juce::String& program);

    /** Starts a program with the given standard input, output and error (-1 keeps this
        process's) and extra environment settings; returns its process id or -1. */
    int spawnProcess (const juce::StringArray& arguments, const juce::StringPairArray& environment,
                      int input, int output, int error);

    /** What a command run to its end gave: its exit code (-1 when it could not be started or did
        not end within a minute) and, when asked for, its standard output. */
    struct CommandResult
    {
        int exitCode = -1;
        juce::String output;
    };

    /** Runs a command to its end, started by spawnProcess: a fork of a process under
        ThreadSanitizer (as juce::ChildProcess makes) can stall in the child before the command
        runs. Output not asked for goes to /dev/null, so that a program that goes on in the
        background (a FUSE driver) holds no pipe of ours. */
    CommandResult runCommand (const juce::StringArray& arguments, bool readOutput = true);

    /** Waits up to the time-out for the process to end; returns its exit code, or -1 if it is still running. */
    int waitForExit (int pid, int timeoutMs);

    /** Asks a started process to end, kills it if it has not within five seconds, reaps it, and
        sets the id to -1; does nothing for an id that is not positive. */
    void endProcess (int& pid);

    /** True when a window manager has claimed the screen of $DISPLAY. */
    bool displayHasWindowManager();

    /** The display belongs to one test process at a time (a file lock per display); the first
        taker in a process takes the turn, the last gives it back. A window manager is started for
        the turn if the display has none: the windows are then framed, placed, focused on a click
        and stacked as on a person's desktop, which is where clicks and keys can go astray. */
    class DisplayTurn
    {
    public:
        static DisplayTurn& get();

        void take();
        void giveBack();

    private:
        DisplayTurn() = default;

        std::mutex mutex;
        int users = 0, lockFd = -1, windowManager = -1;
    };

    /** Holds the display's turn while it lives. */
    struct ScopedDisplayTurn
    {
        ScopedDisplayTurn()  { DisplayTurn::get().take(); }
        ~ScopedDisplayTurn() { DisplayTurn::get().giveBack(); }

        JUCE_DECLARE_NON_COPYABLE (ScopedDisplayTurn)
    };
}
