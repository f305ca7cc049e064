#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace testing_support
{
    /** Asks the message thread to answer, as a host's own work does, every few milliseconds while
        it lives, and keeps the longest time an answer took: the longest hold of the message thread. */
    class MessageThreadWatch
    {
    public:
        MessageThreadWatch() : thread ([this] { run(); }) {}

        ~MessageThreadWatch()
        {
            stop = true;
            thread.join();
        }

        double longestHoldMs() const   { return longest.load() / 1000.0; }
        void restart()                 { longest = 0; }

        /** How many times the message thread has answered: a hold under way is counted once the
            next two answers came. */
        int answers() const            { return answerCount.load(); }

    private:
        void run()
        {
            using Clock = std::chrono::steady_clock;

            while (! stop)
            {
                auto answered = std::make_shared<std::atomic<bool>> (false);
                const auto asked = Clock::now();
                juce::MessageManager::callAsync ([answered] { *answered = true; });

                while (! *answered && ! stop)
                    std::this_thread::sleep_for (std::chrono::microseconds (500));

                const auto took = std::chrono::duration_cast<std::chrono::microseconds> (Clock::now() - asked).count();
                longest = std::max<long long> (longest.load(), took);
                ++answerCount;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        }

        std::atomic<bool> stop { false };
        std::atomic<long long> longest { 0 };
        std::atomic<int> answerCount { 0 };
        std::thread thread;
    };
}
