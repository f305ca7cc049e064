#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** A settings file shared by every instance of the plug-in, in every process, read only through
    UntrustedInput's XML reader (JUCE's PropertiesFile would first try its binary forms and hand the
    rest to its recursive parser) in JUCE's XML form, and written through OpenedFolder.

    Each instance keeps a copy in memory and remembers the file's values as it last read or wrote
    them; a key set through this store since its last save, or whose value differs from those, is a
    change of this instance. A save, under a lock that every process shares (the settings folder
    itself), reads the file again and writes what it holds now with this instance's changes laid
    over it, so no instance undoes another's change, and a re-read never undoes a change that is
    still waiting to be saved. A save waits for another holder of the lock for a second at most
    (after one that found it held, a single attempt each); one that could not take it stays
    pending and is tried again, its values kept in memory. */
class SettingsFile final : public juce::PropertySet,
                           private juce::Timer
{
public:
    /** Opens (or starts) the file of these options, its home folder as UserFolders finds it.

        A file whose bytes the reader refuses (over maxFileBytes, no settings XML) is moved aside to
        a name of its own, "<name>.<date>-<time>.damaged" (the newest maxDamagedCopies are kept),
        and the store starts from defaults; fails when it cannot be moved aside (while another
        process holds the lock, the first save moves it). A file that cannot be read (no
        permission, no regular file) is left where it is: the store starts from defaults and saves
        nothing in this run, as it does when there is no home folder. */
    static std::unique_ptr<SettingsFile> open (const juce::PropertiesFile::Options& fileOptions);

    ~SettingsFile() override;

    /** The settings file; empty when there is no home folder. */
    const juce::File& getFile() const noexcept  { return file; }

    /** Writes this instance's changes onto the file as it stands now; a file on disk the reader
        refuses is moved aside first, and the new one holds every value this instance holds. A
        change that would take the file past maxValues or maxFileBytes is not written (and is
        logged); nothing already stored is lost. False (and logged) when nothing was written. */
    bool save();
    bool saveIfNeeded();
    bool needsToBeSaved();

    /** Stores a value as this instance's choice: the next save writes it even where it equals
        what this instance last read, as the file may hold another instance's value since. */
    void setValue (juce::StringRef key, const juce::var& value);

    /** True makes the next save write the file even without a change. */
    void setNeedsToBeSaved (bool needsSaving);

    /** A key's value after reloadFromDisk: as it stands on disk, unless this instance changed it
        and has not saved it yet. */
    juce::String readSharedValue (const juce::String& key);

    /** Stores a key onto the file as it stands now and saves at once. */
    bool writeSharedValue (const juce::String& key, const juce::String& value);

    /** Lays the values on disk over the memory copy, keeping every change not yet saved; a pending
        delayed save stays pending. False when the file could not be read. */
    bool reloadFromDisk();

    /** The largest settings file that is read, and written. */
    static constexpr juce::int64 maxFileBytes = 1 << 20;

    /** The most values a settings file holds: the plug-in stores a few dozen, and each key
        stored costs a search of those before it. */
    static constexpr int maxValues = 1024;

    /** The most refused files kept beside the settings file. */
    static constexpr int maxDamagedCopies = 5;

    /** The longest the message thread waits for another process's hold on the lock, and the
        pause before a save that found it held is tried again. */
    static constexpr int maxLockWaitMilliseconds = 1000, lockRetryMilliseconds = 1000;

    /** The values of a settings file: false when the file is missing, unreadable or refused. */
    static bool readValues (const juce::File& file, juce::StringPairArray& values);

protected:
    void propertyChanged() override;

private:
    explicit SettingsFile (const juce::PropertiesFile::Options& fileOptions);

    enum class Reading { values, missing, refused, unreadable };

    bool start();
    static Reading read (const juce::File&, juce::StringPairArray& values);
    bool setAside();
    static bool saveFailed (const juce::String& reason);

    struct Change;
    std::vector<Change> changes();
    static void apply (juce::StringPairArray& values, const Change&);
    bool mergeWithinLimits (const juce::StringPairArray& onDisk, juce::StringPairArray& merged, juce::MemoryBlock& document);
    void timerCallback() override;

    const juce::File file;
    const juce::PropertiesFile::Options options;
    juce::StringPairArray lastSynced;   // the file's values as this instance last read or wrote them
    juce::StringArray chosen;           // the keys set through this store since its last save
    bool writable = true, writeRequested = false, lockWasBusy = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsFile)
};
