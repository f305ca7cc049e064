#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The per-user settings file shared by every instance of the plug-in.

    Each instance keeps its own copy in memory and a save writes the whole copy, so a key that
    another instance may have changed on disk must never be written back from a stale copy: the
    shared keys are read from disk again when a change is made and again right before every save,
    the delayed one and the one on destruction included, and are written only through
    writeSharedValue. */
class SettingsFile final : public juce::PropertiesFile
{
public:
    /** Opens (or starts) the file of these options. Fails when the file exists but is no regular
        file of a sane size that passes the untrusted-XML checks, and cannot be set aside. */
    static std::unique_ptr<SettingsFile> open (const Options& fileOptions, juce::StringArray sharedKeys);

    ~SettingsFile() override;

    /** A key's value as it stands on disk now (empty when missing or unreadable); the memory copy
        is brought in line with it. */
    juce::String readSharedValue (const juce::String& key);

    /** Stores a shared key and saves the file at once. */
    bool writeSharedValue (const juce::String& key, const juce::String& value);

    /** Lays the values on disk over the memory copy, read with the same checks as at opening (JUCE's
        own reload would parse whatever lies there). Keys the file lacks keep their memory values, and
        a pending delayed save stays pending, so it later writes the merged set. False when the file
        could not be read. */
    bool reloadFromDisk();

    /** The largest settings file that is read. */
    static constexpr juce::int64 maxFileBytes = 1 << 20;

    /** True when the file is absent, or a regular file of at most maxFileBytes whose text passes
        UntrustedInput::isSafeXml. */
    static bool isSafeToRead (const juce::File& file);

protected:
    void propertyChanged() override;

private:
    SettingsFile (const Options& fileOptions, juce::StringArray sharedKeys);

    void refreshSharedValues();
    void saveWithFreshSharedValues();
    void timerCallback() override;

    const juce::StringArray sharedKeys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
