#include "FolderRevealer.h"

#if JUCE_LINUX || JUCE_BSD
 #include <spawn.h>
 #include <sys/wait.h>

extern char** environ;

namespace
{
    // Started programs are collected at the next start, so none stays a zombie for long.
    std::vector<pid_t>& startedPrograms()
    {
        static std::vector<pid_t> pids;
        return pids;
    }

    void collectFinishedPrograms()
    {
        auto& pids = startedPrograms();
        pids.erase (std::remove_if (pids.begin(), pids.end(), [] (pid_t pid)
        {
            int status = 0;
            return waitpid (pid, &status, WNOHANG) != 0;
        }), pids.end());
    }
}

bool revealFolderInFileManager (const juce::File& folder)
{
    collectFinishedPrograms();

    // The path is absolute, so xdg-open cannot take it for an option.
    const auto path = folder.getFullPathName().toStdString();
    std::string program = "xdg-open";
    char* const arguments[] = { program.data(), const_cast<char*> (path.c_str()), nullptr };

    pid_t pid = 0;

    if (posix_spawnp (&pid, program.c_str(), nullptr, nullptr, arguments, environ) != 0)
        return false;

    startedPrograms().push_back (pid);
    return true;
}

#else

bool revealFolderInFileManager (const juce::File& folder)
{
    folder.revealToUser();
    return true;
}

#endif
