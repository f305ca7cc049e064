#pragma once

#include <juce_data_structures/juce_data_structures.h>

class CorvaneAudioProcessor;

/** Usage analytics and the per-user settings store. */
class AnalyticsLumora
{
public:
    explicit AnalyticsLumora (CorvaneAudioProcessor& p) : processor (p) {}

    /** The settings store, or null while it is unavailable. */
    juce::PropertiesFile* getSettings() { return nullptr; }

    void runEncryptionTest() {}

    void logEvent (const juce::String&, bool, const juce::String&) {}

private:
    [[maybe_unused]] CorvaneAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyticsLumora)
};
