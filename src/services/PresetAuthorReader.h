#pragma once

#include <juce_events/juce_events.h>

/** Reads the creators of preset files on a thread of its own and hands them to the message thread
    in batches, in the order given. Starting another read, stopping or deleting the reader ends the
    read under way once the file being read is done, and drops what it had not yet handed over. */
class PresetAuthorReader : private juce::Thread,
                           private juce::AsyncUpdater
{
public:
    struct Author
    {
        int row;
        juce::String author;
    };

    /** Called on the message thread with the creators read since the last call. */
    explicit PresetAuthorReader (std::function<void (const std::vector<Author>&)> onAuthorsRead);
    ~PresetAuthorReader() override;

    /** Reads each file's creator, for the row it is given with; message thread only. */
    void start (std::vector<std::pair<int, juce::File>> files);
    void stop();

private:
    void run() override;
    void handleAsyncUpdate() override;

    const std::function<void (const std::vector<Author>&)> onAuthorsRead;
    std::vector<std::pair<int, juce::File>> toRead;   // the thread's own while it runs
    juce::CriticalSection readLock;
    std::vector<Author> read;                         // under readLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetAuthorReader)
};
