#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Calls a function on the message thread after each of a few delays, for as long as its owner
    lives. Unlike juce::Timer::callAfterDelay, whose call is freed only once it has run, a call
    still waiting when the owner goes (the editor closes, the plug-in is unloaded) is dropped
    with it and leaves nothing behind. */
class DelayedCalls : private juce::Timer
{
public:
    DelayedCalls() = default;
    ~DelayedCalls() override   { stopTimer(); }

    /** Calls the function after each delay (rising, in milliseconds from now); calls of an earlier
        start still waiting are dropped. */
    void start (std::vector<int> delaysMs, std::function<void()> function);

private:
    void timerCallback() override;

    std::vector<int> delays;
    size_t next = 0;
    std::function<void()> call;

    JUCE_DECLARE_NON_COPYABLE (DelayedCalls)
};
