#include "DelayedCalls.h"

void DelayedCalls::start (std::vector<int> delaysMs, std::function<void()> function)
{
    stopTimer();
    delays = std::move (delaysMs);
    call = std::move (function);
    next = 0;

    if (! delays.empty())
        startTimer (juce::jmax (1, delays.front()));
}

void DelayedCalls::timerCallback()
{
    // The next call is timed before this one runs: the function may start the calls again.
    const auto due = next++;

    if (next < delays.size())
        startTimer (juce::jmax (1, delays[next] - delays[due]));
    else
        stopTimer();

    if (call != nullptr)
        call();
}
