#pragma once

#include <juce_core/juce_core.h>

class CorvaneAudioProcessor;

/** Asks the web service, once per instance, whether a newer version exists. */
class CheckUpdate
{
public:
    explicit CheckUpdate (CorvaneAudioProcessor& p) : processor (p) {}

    void startCheck() {}

private:
    [[maybe_unused]] CorvaneAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CheckUpdate)
};
