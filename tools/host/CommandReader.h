#pragma once

#include <juce_events/juce_events.h>

/** Reads commands, one a line, from standard input ("-") or a named pipe, and hands each to the
    message thread. The end of standard input counts as "quit"; a named pipe stays open for the
    next writer. */
class CommandReader : private juce::Thread
{
public:
    using Handler = std::function<void (const juce::String&)>;

    CommandReader (const juce::String& source, Handler onCommand);
    ~CommandReader() override;

    /** False if the named pipe could not be opened. */
    bool isOpen() const noexcept { return fd >= 0; }

private:
    void run() override;
    void deliver (const juce::String& line);

    Handler handler;
    int fd = -1;
    bool ownsFd = false, quitAtEnd = false;
};
