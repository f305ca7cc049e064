#pragma once

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

namespace testing_support
{
    /** Points HOME and the XDG folders at a fresh temporary folder (deleted afterwards), so no
        test reads or writes the real home. */
    class ScopedTemporaryHome
    {
    public:
        ScopedTemporaryHome();
        ~ScopedTemporaryHome();

        const juce::File& folder() const { return home; }

    private:
        juce::File home;
        juce::StringPairArray previous;
    };

    /** Deletes a folder and everything in it by the names' raw bytes: JUCE's listing writes past
        its buffer on a name that is not UTF-8, and some tests make such names. */
    void removeFolder (const juce::File& folder);

    /** Runs JUCE's message loop on this (the message) thread for a while. */
    void pumpMessages (int milliseconds);

    /** Pumps messages until the condition holds or the time-out passes; returns the condition. */
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMs = 2000);

    /** Moves HOME, while it lives, into a folder of the given home so deep that a refused settings
        file there can be read and locked but not set aside (the copy's path would pass PATH_MAX),
        so the plug-in goes without a settings store. */
    class ScopedHomeWithoutASettingsStore
    {
    public:
        explicit ScopedHomeWithoutASettingsStore (const juce::File& home);
        ~ScopedHomeWithoutASettingsStore();

    private:
        juce::String previous;
    };

    /** The value a settings file holds under a key, read straight from disk. */
    juce::String settingOnDisk (const juce::File& settingsFile, const juce::String& key);
}

/** Each test gets its own home folder and a running message loop. */
class MessageLoopTest : public ::testing::Test
{
protected:
    testing_support::ScopedTemporaryHome home;

    static void pumpMessages (int ms) { testing_support::pumpMessages (ms); }
};
