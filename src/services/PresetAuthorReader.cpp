#include "PresetAuthorReader.h"
#include "PresetManagerLumora.h"

PresetAuthorReader::PresetAuthorReader (std::function<void (const std::vector<Author>&)> onRead)
    : juce::Thread ("Preset creators"), onAuthorsRead (std::move (onRead))
{
}

PresetAuthorReader::~PresetAuthorReader()
{
    stop();
}

void PresetAuthorReader::start (std::vector<std::pair<int, juce::File>> files)
{
    stop();

    if (files.empty())
        return;

    toRead = std::move (files);
    startThread (juce::Thread::Priority::low);
}

void PresetAuthorReader::stop()
{
    // No time-out: a thread killed inside the file reader would leave its memory and locks behind.
    // The thread looks at the request between two files, so this waits for one file at most.
    stopThread (-1);
    cancelPendingUpdate();

    const juce::ScopedLock lock (readLock);
    read.clear();
}

void PresetAuthorReader::run()
{
    for (const auto& [row, file] : toRead)
    {
        if (threadShouldExit())
            return;

        auto author = readPresetAuthor (file);

        {
            const juce::ScopedLock lock (readLock);
            read.push_back ({ row, std::move (author) });
        }

        triggerAsyncUpdate();
    }
}

void PresetAuthorReader::handleAsyncUpdate()
{
    std::vector<Author> batch;

    {
        const juce::ScopedLock lock (readLock);
        batch.swap (read);
    }

    if (! batch.empty())
        onAuthorsRead (batch);
}
