#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace testing_support
{
    /** A routine that a test runs in a process of its own: the test binary started again as
        "--child NAME", with the environment and the user the test chooses. It keeps that
        environment as it is given (no private home) and reports through its exit code (0: all
        held) and what it prints. Declared at namespace scope, once per name. */
    struct ChildRoutine
    {
        ChildRoutine (const char* name, std::function<int()> routine);
    };

    /** Sends the plug-in's log lines to the routine's output from now on; call it after the
        first processor of the process, which installs its own silent logger. */
    void logToOutput();

    /** Runs a routine when the arguments ask for one ("--child NAME"); nullopt when they do not. */
    std::optional<int> runChildRoutineIfAsked (int argc, char** argv);

    struct ChildResult
    {
        int exitCode = -1;
        std::string output;     // standard output and error, interleaved
    };

    /** Starts this binary as the named routine and waits for it to end. Each entry of environment
        sets a variable (nullopt: unsets it) on top of this process's environment; asUser, when
        given, runs it under that user and group id (the caller must be root). */
    ChildResult runChild (const std::string& name, const std::map<std::string, std::optional<std::string>>& environment,
                          std::optional<unsigned> asUser = std::nullopt);
}
