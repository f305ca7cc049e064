#include "PresetFileWorker.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#if JUCE_LINUX
 #include <pthread.h>
#endif

namespace
{
    constexpr int inTurn = std::numeric_limits<int>::min();
}

/** What the owner and the work share: the answers on their way and which work is still wanted. */
struct PresetFileWorker::Task::Inbox
{
    struct Answer
    {
        int lane;
        juce::uint64 generation;
        std::function<void()> call;
    };

    bool isWanted (int lane, juce::uint64 generation) const   // under lock
    {
        const auto found = generations.find (lane);
        return owner != nullptr && (found == generations.end() ? 0 : found->second) == generation;
    }

    std::mutex lock;
    juce::AsyncUpdater* owner = nullptr;          // null once the owner has gone
    std::map<int, juce::uint64> generations;      // of each lane's newest work
    std::deque<Answer> answers;
};

namespace
{
    using Inbox = PresetFileWorker::Task::Inbox;

    /** The one thread of the process that does the work, in turn. Stopped when the code is unloaded
        (or the process ends), after the work under way. */
    class WorkerThread
    {
    public:
        struct Job
        {
            std::shared_ptr<Inbox> inbox;
            int lane;
            juce::uint64 generation;
            PresetFileWorker::Work work;
        };

        static WorkerThread& get()
        {
            static WorkerThread thread;
            return thread;
        }

        /** The work in turn still queued (a save, a rename, a delete a person confirmed) is done
            first, even behind a listing; work of lanes is dropped. */
        ~WorkerThread()
        {
            std::deque<Job> dropped;

            {
                const std::lock_guard<std::mutex> guard (lock);
                quit = true;
                dropped = takeLaneJobs (nullptr);
            }

            wake.notify_all();

            if (thread.joinable())
                thread.join();
        }

        void add (Job job)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                jobs.push_back (std::move (job));

                if (! thread.joinable())
                    thread = std::thread ([this] { run(); });
            }

            wake.notify_one();
        }

        /** Takes the owner's queued work of lanes out, to be let go by the caller (not under the
            lock). Work in turn stays: it is what a person asked for (a save, a rename), and it
            is done even when nobody is left to hear the answer. */
        std::deque<Job> takeJobsOf (const Inbox& inbox)
        {
            const std::lock_guard<std::mutex> guard (lock);
            return takeLaneJobs (&inbox);
        }

    private:
        void run()
        {
           #if JUCE_LINUX
            pthread_setname_np (pthread_self(), "Preset files");
           #endif

            for (;;)
            {
                Job job;

                {
                    std::unique_lock<std::mutex> guard (lock);
                    wake.wait (guard, [this] { return quit || ! jobs.empty(); });

                    if (jobs.empty())
                        return;

                    job = std::move (jobs.front());
                    jobs.pop_front();
                }

                const PresetFileWorker::Task task (job.inbox, job.lane, job.generation);

                if (job.lane == inTurn || ! task.shouldStop())
                    job.work (task);
            }
        }

        /** The queued work of lanes, of one owner or (null) of all; under the lock. */
        std::deque<Job> takeLaneJobs (const Inbox* owner)
        {
            std::deque<Job> taken;

            for (auto i = jobs.begin(); i != jobs.end();)
            {
                if (i->lane != inTurn && (owner == nullptr || i->inbox.get() == owner))
                {
                    taken.push_back (std::move (*i));
                    i = jobs.erase (i);
                }
                else
                {
                    ++i;
                }
            }

            return taken;
        }

        std::mutex lock;
        std::condition_variable wake;
        std::deque<Job> jobs;
        bool quit = false;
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

    if (! inbox->isWanted (lane, generation))
        return;

    inbox->answers.push_back ({ lane, generation, std::move (answer) });

    // Under the lock: the owner cannot go meanwhile.
    inbox->owner->triggerAsyncUpdate();
}

//==============================================================================
PresetFileWorker::PresetFileWorker()
    : inbox (std::make_shared<Task::Inbox>())
{
    inbox->owner = this;
}

PresetFileWorker::~PresetFileWorker()
{
    std::deque<Task::Inbox::Answer> dropped;

    {
        const std::lock_guard<std::mutex> guard (inbox->lock);
        inbox->owner = nullptr;
        dropped.swap (inbox->answers);
    }

    cancelPendingUpdate();
    WorkerThread::get().takeJobsOf (*inbox);
}

void PresetFileWorker::post (Work work)
{
    postToLane (inTurn, std::move (work));
}

void PresetFileWorker::postLatest (int lane, Work work)
{
    jassert (lane != inTurn);
    cancel (lane);
    postToLane (lane, std::move (work));
}

void PresetFileWorker::cancel (int lane)
{
    const std::lock_guard<std::mutex> guard (inbox->lock);
    ++inbox->generations[lane];
}

void PresetFileWorker::postToLane (int lane, Work work)
{
    juce::uint64 generation;

    {
        const std::lock_guard<std::mutex> guard (inbox->lock);
        generation = inbox->generations[lane];
    }

    WorkerThread::get().add ({ inbox, lane, generation, std::move (work) });
}

void PresetFileWorker::handleAsyncUpdate()
{
    // An answer may delete this worker's owner, and with it this worker: what they share is held
    // here, and its owner, gone null, ends the loop.
    const auto shared = inbox;

    for (;;)
    {
        std::function<void()> call;

        {
            const std::lock_guard<std::mutex> guard (shared->lock);

            if (shared->owner == nullptr || shared->answers.empty())
                return;

            auto answer = std::move (shared->answers.front());
            shared->answers.pop_front();

            if (! shared->isWanted (answer.lane, answer.generation))
                continue;

            call = std::move (answer.call);
        }

        call();
    }
}
