#pragma once

#include <juce_events/juce_events.h>

#include <chrono>
#include <map>
#include <vector>

/** Does a component's file work off the message thread and hands the answers back to it there.

    Every instance's work runs on one thread of the process, so a slow or stalled folder holds that
    thread and never the host's. What a person asked for (a click that loads a preset, a save, a
    rename, a delete) runs in the order asked, across every instance, ahead of the lanes' reads
    (listings, creators), which are posted as several jobs and wait between two. Answers come in
    the order handed over. Confirmed work is done even once its owner has gone; an owner that goes
    drops its other work and answers, and waits for no file. The thread stops only when the
    plug-in's code is unloaded or the process ends, which waits for confirmed work alone, at most
    longestWaitAtEnd: work still running then goes on without the host, on the code the thread
    keeps loaded and what the work holds, and leaves unfinished only the old file, whole. */
class PresetFileWorker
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

    /** How long the plug-in's end waits for confirmed work: a write asks its folder a handful of
        times, which a network home answering each in a fifth of a second does well within it. */
    static constexpr std::chrono::seconds longestWaitAtEnd { 10 };

    PresetFileWorker();
    ~PresetFileWorker();

    /** Confirmed work (a save, a rename, a delete): in the order a person asked, ahead of the
        lanes' reads; it runs even once the owner has gone (only its answer is then dropped), so
        it may use nothing of the owner's. Work that only reads for an answer asks shouldStop first. */
    void post (Work);

    /** What a person asked for that reads (a click that loads a preset, a press that waits for
        it): in the order asked, with post's work. Newer work of the lane drops it, as postLatest
        does, only while nothing else was asked in order after it: a press after a click keeps the
        click's load, and its answer, ahead of itself, whatever is clicked next. */
    void postInOrder (int lane, Work);

    /** Work of a lane where only the newest counts: work posted there earlier and not yet begun is
        dropped, work under way is told to stop, and their answers are dropped. Long work comes as
        several jobs, run one after another: what a person asks for waits for one of them at most. */
    void postLatest (int lane, std::vector<Work> jobs);

    /** Drops the lane's work and answers, as a newer postLatest would. */
    void cancel (int lane);

    /** Shares what work made with the message thread; it goes on the worker thread, whichever lets
        it go last: a network drive may be as slow to close a folder as to answer anything. */
    template <typename Made>
    static std::shared_ptr<const Made> share (Made made)
    {
        return { new Made (std::move (made)), [] (const Made* last) { onWorkerThread ([last] { delete last; }); } };
    }

    /** Runs a function on the worker thread: at once there, else as confirmed work. */
    static void onWorkerThread (std::function<void()>);

private:
    void postToLane (int lane, bool inOrder, Work);

    std::shared_ptr<Task::Inbox> inbox;
    std::map<int, juce::uint64> lastAskedInOrder;   // of each lane, counted across every worker

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetFileWorker)
};
