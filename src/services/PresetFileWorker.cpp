#include "PresetFileWorker.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#if JUCE_LINUX || JUCE_BSD
 #include <dlfcn.h>
 #include <pthread.h>
#endif

/** What the owner and the work share: which work is still wanted. */
struct PresetFileWorker::Task::Inbox
{
    bool isWanted (int lane, juce::uint64 generation) const   // under lock
    {
        const auto found = generations.find (lane);
        return hasOwner && (found == generations.end() ? 0 : found->second) == generation;
    }

    std::mutex lock;
    bool hasOwner = true;                         // false once the owner has gone
    std::map<int, juce::uint64> generations;      // of each lane's newest work
};

namespace
{
    using Inbox = PresetFileWorker::Task::Inbox;
    constexpr int confirmed = std::numeric_limits<int>::min();

    /** Set as the thread's end begins: a worker that goes later (a host deleting plug-ins from its
        own static objects' end, after ours) asks nothing of the thread. Trivially destructible, so
        it holds to the process's end. */
    std::atomic<bool> threadHasEnded { false };

    /** Told apart by the thread itself: the message manager may be going. */
    thread_local bool isWorkerThread = false;

    /** What every worker has asked in order so far. */
    std::atomic<juce::uint64> askedInOrder { 0 };

    /** Keeps the plug-in's code loaded for the rest of the process: the thread may outlive the
        plug-in's end (which waits for no read), and a host unloads a plug-in's library after its end. */
    void keepCodeLoaded()
    {
       #if JUCE_LINUX || JUCE_BSD
        Dl_info info;

        if (dladdr (reinterpret_cast<const void*> (&keepCodeLoaded), &info) != 0 && info.dli_fname != nullptr)
            dlopen (info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);   // never closed, by design
       #endif
    }

    struct Job
    {
        std::shared_ptr<Inbox> inbox;
        int lane;
        juce::uint64 generation;
        bool inOrder;   // asked for by a person: ahead of the lanes' reads
        PresetFileWorker::Work work;

        bool isConfirmed() const   { return lane == confirmed; }
    };

    /** What the thread and its owner share; all of it under the lock. */
    struct Queue
    {
        /** The queued work that is not confirmed: of one owner's lane, of one owner (no lane) or
            of all (no owner either). */
        std::deque<Job> takeUnconfirmedJobs (const Inbox* owner, std::optional<int> lane)
        {
            const auto taken = std::stable_partition (jobs.begin(), jobs.end(), [owner, lane] (const Job& job)
            {
                return job.isConfirmed() || (owner != nullptr && job.inbox.get() != owner) || (lane.has_value() && job.lane != *lane);
            });

            std::deque<Job> unconfirmed (std::make_move_iterator (taken), std::make_move_iterator (jobs.end()));
            jobs.erase (taken, jobs.end());
            return unconfirmed;
        }

        bool confirmedWorkWaits() const
        {
            return std::any_of (jobs.begin(), jobs.end(), [] (const Job& job) { return job.isConfirmed(); });
        }

        std::mutex lock;
        std::condition_variable wake, confirmedWorkDone;
        std::deque<Job> jobs;
        bool quit = false, runsConfirmedWork = false;
    };

    /** The one thread of the process that does the work. Its end waits for the confirmed work
        queued or under way (a save, a rename, a delete a person confirmed), at most
        PresetFileWorker::longestWaitAtEnd; a read, or work still running then, goes on without it. */
    class WorkerThread
    {
    public:
        static WorkerThread& get()
        {
            static WorkerThread thread;
            return thread;
        }

        /** Runs when the code is unloaded or the process ends. The thread shares nothing with this
            object but the queue, which it holds too, so it may go on past it. */
        ~WorkerThread()
        {
            threadHasEnded = true;
            std::deque<Job> dropped;
            std::unique_lock<std::mutex> guard (queue->lock);
            queue->quit = true;
            dropped = queue->takeUnconfirmedJobs (nullptr, std::nullopt);
            queue->wake.notify_all();
            queue->confirmedWorkDone.wait_for (guard, PresetFileWorker::longestWaitAtEnd,
                                               [this] { return ! queue->runsConfirmedWork && ! queue->confirmedWorkWaits(); });
            guard.unlock();

            if (thread.joinable())
                thread.detach();
        }

        void add (Job job)
        {
            {
                const std::lock_guard<std::mutex> guard (queue->lock);
                queue->jobs.push_back (std::move (job));

                if (! thread.joinable())
                {
                    keepCodeLoaded();
                    thread = std::thread ([shared = queue] { run (*shared); });
                }
            }

            queue->wake.notify_one();
        }

        /** Takes the owner's queued work that is not confirmed out (of one lane, or all), to be
            let go by the caller (not under the lock). Confirmed work stays: it is what a person
            asked for (a save, a rename), and it is done even when nobody is left to hear the answer. */
        std::deque<Job> takeJobsOf (const Inbox& inbox, std::optional<int> lane)
        {
            const std::lock_guard<std::mutex> guard (queue->lock);
            return queue->takeUnconfirmedJobs (&inbox, lane);
        }

    private:
        static void run (Queue& queue)
        {
           #if JUCE_LINUX
            pthread_setname_np (pthread_self(), "Preset files");
           #endif
            isWorkerThread = true;

            for (;;)
            {
                Job job;

                {
                    std::unique_lock<std::mutex> guard (queue.lock);
                    queue.wake.wait (guard, [&queue] { return queue.quit || ! queue.jobs.empty(); });

                    if (queue.jobs.empty())
                        return;

                    // What a person asked for first, in the order asked: they wait for it.
                    auto next = std::find_if (queue.jobs.begin(), queue.jobs.end(), [] (const Job& j) { return j.inOrder; });
                    next = next == queue.jobs.end() ? queue.jobs.begin() : next;
                    job = std::move (*next);
                    queue.jobs.erase (next);
                    queue.runsConfirmedWork = job.isConfirmed();
                }

                const PresetFileWorker::Task task (job.inbox, job.lane, job.generation);

                if (job.isConfirmed() || ! task.shouldStop())
                    job.work (task);

                const std::lock_guard<std::mutex> guard (queue.lock);
                queue.runsConfirmedWork = false;
                queue.confirmedWorkDone.notify_all();
            }
        }

        std::shared_ptr<Queue> queue = std::make_shared<Queue>();
        std::thread thread;
    };
}

//==============================================================================
PresetFileWorker::Task::Task (std::shared_ptr<Inbox> i, int l, juce::uint64 g)
    : inbox (std::move (i)), lane (l), generation (g)
{
}

bool PresetFileWorker::Task::shouldStop() const
{
    const std::lock_guard<std::mutex> guard (inbox->lock);
    return ! inbox->isWanted (lane, generation);
}

void PresetFileWorker::Task::handOver (std::function<void()> answer) const
{
    const std::lock_guard<std::mutex> guard (inbox->lock);

    // Under the lock: the owner, and so the message manager, cannot go meanwhile. An answer may
    // delete the owner, and with it its worker: what they share is held by each answer.
    if (inbox->isWanted (lane, generation))
        juce::MessageManager::callAsync ([shared = inbox, lane = lane, generation = generation, answer = std::move (answer)]
        {
            if (const std::lock_guard<std::mutex> wanted (shared->lock); ! shared->isWanted (lane, generation))
                return;

            answer();
        });
}

//==============================================================================
PresetFileWorker::PresetFileWorker()
    : inbox (std::make_shared<Task::Inbox>())
{
}

PresetFileWorker::~PresetFileWorker()
{
    {
        const std::lock_guard<std::mutex> guard (inbox->lock);
        inbox->hasOwner = false;
    }

    if (! threadHasEnded)
        WorkerThread::get().takeJobsOf (*inbox, std::nullopt);
}

void PresetFileWorker::post (Work work)
{
    postToLane (confirmed, true, std::move (work));
}

void PresetFileWorker::postInOrder (int lane, Work work)
{
    if (lastAskedInOrder[lane] == askedInOrder)
        cancel (lane);

    postToLane (lane, true, std::move (work));
    lastAskedInOrder[lane] = askedInOrder;
}

void PresetFileWorker::postLatest (int lane, std::vector<Work> jobs)
{
    cancel (lane);

    for (auto& work : jobs)
        postToLane (lane, false, std::move (work));
}

void PresetFileWorker::cancel (int lane)
{
    jassert (lane != confirmed);

    {
        const std::lock_guard<std::mutex> guard (inbox->lock);
        ++inbox->generations[lane];
    }

    // Taken out of the queue at once: a lane's long work is many jobs.
    if (! threadHasEnded)
        WorkerThread::get().takeJobsOf (*inbox, lane);
}

void PresetFileWorker::onWorkerThread (std::function<void()> function)
{
    if (isWorkerThread)
        function();
    else if (! threadHasEnded)
        WorkerThread::get().add ({ {}, confirmed, 0, true, [function] (const Task&) { function(); } });
}

void PresetFileWorker::postToLane (int lane, bool inOrder, Work work)
{
    if (threadHasEnded)
        return;

    juce::uint64 generation;

    {
        const std::lock_guard<std::mutex> guard (inbox->lock);
        generation = inbox->generations[lane];
    }

    if (inOrder)
        ++askedInOrder;

    WorkerThread::get().add ({ inbox, lane, generation, inOrder, std::move (work) });
}
