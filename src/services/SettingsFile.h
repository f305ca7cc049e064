#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** A settings file shared by every instance of the plug-in, read only through UntrustedInput's XML
    reader (JUCE's PropertiesFile would first try its binary forms and hand the rest to its recursive
    parser) and written atomically, as JUCE writes its XML form.

    Each instance keeps its own copy in memory and a save writes the whole copy, so a key that
    another instance may have changed on disk must never be written back from a stale copy: the
    shared keys are read from disk again when a change is made and again right before every save,
    the delayed one and the one on destruction included, and are written only through
    writeSharedValue. */
class SettingsFile final : public juce::PropertySet,
                           private juce::Timer
{
public:
    /** Opens (or starts) the file of these options. A file the reader refuses (no regular file, over
        maxFileBytes, no settings XML) is moved aside as "<name>.damaged" and the store starts from
        defaults; fails when such a file cannot be moved aside. */
    static std::unique_ptr<SettingsFile> open (const juce::PropertiesFile::Options& fileOptions, juce::StringArray sharedKeys);

    ~SettingsFile() override;

    const juce::File& getFile() const noexcept  { return file; }

    /** Writes the whole memory copy now; a file on disk the reader refuses is moved aside first. */
    bool save();
    bool saveIfNeeded();
    bool needsToBeSaved() const;
    void setNeedsToBeSaved (bool needsSaving);

    /** A key's value as it stands on disk now (empty when missing or unreadable); the memory copy
        is brought in line with it. */
    juce::String readSharedValue (const juce::String& key);

    /** Stores a shared key and saves the file at once. */
    bool writeSharedValue (const juce::String& key, const juce::String& value);

    /** Lays the values on disk over the memory copy. Keys the file lacks keep their memory values,
        and a pending delayed save stays pending, so it later writes the merged set. False when the
        file could not be read. */
    bool reloadFromDisk();

    /** The largest settings file that is read. */
    static constexpr juce::int64 maxFileBytes = 1 << 20;

    /** The values of a settings file: false when the file is missing or refused. */
    static bool readValues (const juce::File& file, juce::StringPairArray& values);

protected:
    void propertyChanged() override;

private:
    SettingsFile (const juce::PropertiesFile::Options& fileOptions, juce::StringArray sharedKeys);

    /** Moves a file the reader refuses aside; false when it is refused and stays where it is. */
    static bool setAsideIfRefused (const juce::File& file);

    void refreshSharedValues();
    void saveWithFreshSharedValues();
    void timerCallback() override;

    const juce::File file;
    const juce::PropertiesFile::Options options;
    const juce::StringArray sharedKeys;
    bool needsWriting = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
