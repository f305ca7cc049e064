#pragma once

#include <juce_events/juce_events.h>

/** Does a component's file work off the message thread and hands the answers back to it there.

    Every instance's work runs in turn on one thread of the process, so a slow or stalled folder
    holds that thread and never the host's. An owner that goes (the window closes, the plug-in is
    deleted) drops its queued work of lanes and every answer still to come, and waits for no file;
    its work in turn (a save, a rename, a delete) is still done. The
    thread is stopped only when the plug-in's code is unloaded or the process ends: that alone
    waits, for the file under way (code that still runs may not be unloaded) and for the work in
    turn still queued, as a person confirmed it. */
class PresetFileWorker : private juce::AsyncUpdater
{
public:
    /** What a piece of work sees on the worker thread. */
    class Task
    {
    public:
        /** True once the answer is no longer wanted: a newer piece of work took its lane or the
            owner went. Long work asks it between two files. */
        bool shouldStop() const;

        /** shouldStop as a function, for reads that ask it before each file operation. */
        std::function<bool()> stopCheck() const   { return [this] { return shouldStop(); }; }

        /** Hands an answer to the message thread; it runs there unless shouldStop has turned true. */
        void handOver (std::function<void()> answer) const;

        struct Inbox;
        Task (std::shared_ptr<Inbox>, int lane, juce::uint64 generation);

    private:
        std::shared_ptr<Inbox> inbox;
        int lane;
        juce::uint64 generation;
    };

    using Work = std::function<void (const Task&)>;

    PresetFileWorker();
    ~PresetFileWorker() override;

    /** Work that runs, and is answered, in the order posted; it runs even once the owner has gone
        (only its answer is then dropped), so it may use nothing of the owner's. Work that only
        reads for an answer asks shouldStop first. */
    void post (Work);

    /** Work of a lane where only the newest counts: work posted there earlier and not yet begun is
        dropped, work under way is told to stop, and their answers are dropped. */
    void postLatest (int lane, Work);

    /** Drops the lane's work and answers, as a newer postLatest would. */
    void cancel (int lane);

private:
    void postToLane (int lane, Work);
    void handleAsyncUpdate() override;

    std::shared_ptr<Task::Inbox> inbox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetFileWorker)
};
