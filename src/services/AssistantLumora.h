#pragma once

#include <juce_core/juce_core.h>

class CorvaneAudioProcessor;

/** The "Suggest A Start" engine. */
class AssistantLumora
{
public:
    explicit AssistantLumora (CorvaneAudioProcessor& p) : processor (p) {}

    void resolveParameterOverrides() {}

private:
    [[maybe_unused]] CorvaneAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssistantLumora)
};
