/*
 * Runs a background thread that reads bytes from standard input or a named pipe, cuts them into
 * trimmed lines and posts each non-empty one to the message thread, where the handler runs. The
 * constructor picks the source and starts the thread only when it has a usable descriptor. The
 * destructor stops the thread before closing a descriptor it opened itself. Standard input is
 * never closed here, and its end is turned into a "quit" command.
 */
#include "CommandReader.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

CommandReader::CommandReader (const juce::String& source, Handler onCommand)
    : juce::Thread ("host commands"), handler (std::move (onCommand))
{
    if (source == "-")
    {
        fd = STDIN_FILENO;
        quitAtEnd = true;
    }
    else
    {
        // Opened for writing too, so the pipe never reports an end while no writer is attached.
        fd = open (source.toRawUTF8(), O_RDWR | O_CLOEXEC);
        ownsFd = fd >= 0;

        struct stat info {};
        // A path that opens but is not a FIFO, such as a regular file, is rejected. fd then stays
        // at -1, so isOpen() reports false and no thread starts.
        if (fd >= 0 && (fstat (fd, &info) != 0 || ! S_ISFIFO (info.st_mode)))
        {
            close (fd);
            fd = -1;
        }
    }

    if (fd >= 0)
        startThread();
}

CommandReader::~CommandReader()
{
    stopThread (2000);

    if (ownsFd)
        close (fd);
}

void CommandReader::deliver (const juce::String& line)
{
    // The lambda holds its own copies of the handler and the line, so the queued call does not
    // point into this reader's read buffer.
    juce::MessageManager::callAsync ([handler = handler, line] { handler (line); });
}

void CommandReader::run()
{
    std::string pending;
    char chunk[4096];

    while (! threadShouldExit())
    {
        pollfd waiting { fd, POLLIN, 0 };

        // The 100 ms timeout lets the loop check threadShouldExit at least that often, so
        // stopThread (2000) in the destructor can end it. A timeout or a poll error just goes
        // round again.
        if (poll (&waiting, 1, 100) <= 0)
            continue;

        const auto count = read (fd, chunk, sizeof (chunk));

        // A read of 0 (end of file) or an error ends the thread.
        if (count <= 0)
        {
            if (quitAtEnd)
                deliver ("quit");

            return;
        }

        pending.append (chunk, (size_t) count);

        // Bytes after the last newline stay in pending, so a line split across reads, such as
        // "scre" then "enshot a.png\n", arrives whole.
        for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
        {
            const auto line = juce::String::fromUTF8 (pending.data(), (int) end).trim();
            pending.erase (0, end + 1);

            if (line.isNotEmpty())
                deliver (line);
        }
    }
}
