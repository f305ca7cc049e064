/*
 * Lets a test run a registered routine in a fresh copy of the test binary. Routines register by
 * name in a shared map, and the binary's entry code calls runChildRoutineIfAsked to run the
 * routine named after --child. runChild builds the child's environment and argument list and
 * spawns it with stdout and stderr on one pipe. It collects everything the child prints and
 * returns that together with the exit status.
 */
#include "ChildProcess.h"

#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support
{
    namespace
    {
        std::map<std::string, std::function<int()>>& routines()
        {
            // A function-local static, so registrations made from static initialisers in other
            // files find the map already built, whatever order they run in.
            static std::map<std::string, std::function<int()>> all;
            return all;
        }
    }

    ChildRoutine::ChildRoutine (const char* name, std::function<int()> routine)
    {
        // A second registration under the same name replaces the first.
        routines()[name] = std::move (routine);
    }

    void logToOutput()
    {
        struct OutputLogger final : juce::Logger
        {
            void logMessage (const juce::String& line) override   { std::fprintf (stderr, "%s\n", line.toRawUTF8()); }
        };

        static OutputLogger logger;
        juce::Logger::setCurrentLogger (&logger);
    }

    std::optional<int> runChildRoutineIfAsked (int argc, char** argv)
    {
        if (argc < 3 || std::string (argv[1]) != "--child")
            return std::nullopt;

        const auto found = routines().find (argv[2]);

        if (found == routines().end())
        {
            std::fprintf (stderr, "no child routine %s\n", argv[2]);
            return 2;
        }

        // JUCE's GUI side stays initialised for the whole routine, and the routine's return value
        // is handed back as the exit code.
        juce::ScopedJuceInitialiser_GUI juce;
        return found->second();
    }

    ChildResult runChild (const std::string& name, const std::map<std::string, std::optional<std::string>>& environment,
                          std::optional<unsigned> asUser)
    {
        ChildResult result;

        // Inherited variables are kept unless the caller names them. A named variable is dropped
        // here and re-added below only when it has a value, which is how nullopt unsets it.
        std::vector<std::string> variables;
        for (auto** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string variable (*entry);
            if (environment.count (variable.substr (0, variable.find ('='))) == 0)
                variables.push_back (variable);
        }
        for (auto& [variable, value] : environment)
            if (value.has_value())
                variables.push_back (variable + "=" + *value);

        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
        std::vector<std::string> arguments;
        // setpriv sets the user and group ids to the given one and clears supplementary groups
        // before running this binary again.
        if (asUser.has_value())
            arguments = { "setpriv", "--reuid=" + std::to_string (*asUser), "--regid=" + std::to_string (*asUser), "--clear-groups", "--" };
        arguments.insert (arguments.end(), { self, "--child", name });

        std::vector<char*> argv, envp;
        // These pointers refer into arguments and variables, which stay unchanged until the spawn
        // has copied them.
        for (auto& a : arguments) argv.push_back (a.data());
        for (auto& v : variables)  envp.push_back (v.data());
        argv.push_back (nullptr);
        envp.push_back (nullptr);

        int output[2];
        // O_CLOEXEC keeps both pipe ends out of the child, except where dup2 puts the write end on
        // its stdout and stderr. If the pipe cannot be made, the result keeps exit code -1 and
        // empty output.
        if (pipe2 (output, O_CLOEXEC) != 0)
            return result;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, output[1], STDERR_FILENO);

        pid_t pid = -1;
        // The p variant searches PATH, which a bare "setpriv" in argv[0] needs.
        const auto spawned = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);
        ::close (output[1]);

        // The parent has already closed its write end, so the read below sees end of file once
        // every holder of the child's output has exited.
        if (spawned == 0)
        {
            char buffer[4096];
            // Reads until end of file, retrying on EINTR and stopping on any other error.
            for (ssize_t n; (n = ::read (output[0], buffer, sizeof (buffer))) != 0;)
                if (n > 0)
                    result.output.append (buffer, (size_t) n);
                else if (errno != EINTR)
                    break;

            int status = 0;
            while (waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
            // A child killed by a signal reports 128 plus the signal number, as a shell does:
            // SIGKILL (9) gives 137.
            result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        }

        ::close (output[0]);
        return result;
    }
}
