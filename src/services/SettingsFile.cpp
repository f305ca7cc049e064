#include "SettingsFile.h"
#include "UserFolders.h"
#include "io/FileLock.h"
#include "io/OpenedFolder.h"
#include "io/SetAsideCopies.h"
#include "io/StoredText.h"
#include "io/UntrustedInput.h"

#include <cerrno>
#include <optional>
#include <system_error>

namespace
{
    const juce::Identifier fileTag ("PROPERTIES"), valueTag ("VALUE"), nameAttribute ("name"), valueAttribute ("val");

    void log (const juce::String& text)
    {
        juce::Logger::writeToLog ("Vantrel Cut: " + text);
    }

    juce::String reasonOf (int error)
    {
        return std::generic_category().message (error);
    }

    /** The lock every process takes around its read and write of the settings file: the settings
        folder itself, and the lock file that earlier builds take, where there is one this user may
        read (one that another user left unreadable no process of this user can take either). */
    class SettingsLock
    {
    public:
        SettingsLock (const juce::File& settings, int maxWaitMilliseconds)
            : deadline (juce::Time::getMillisecondCounter() + (juce::uint32) maxWaitMilliseconds),
              folder (settings.getParentDirectory(), deadline)
        {
            if (folder.isHeld())
                earlierBuilds.emplace (settings.getSiblingFile (settings.getFileName() + ".lock"), deadline);
        }

        bool isHeld() const noexcept    { return folder.isHeld() && ! isBusy(); }

        /** Another process held it past the wait. */
        bool isBusy() const noexcept
        {
            return folder.getOutcome() == FileLock::Outcome::busy
                || (earlierBuilds.has_value() && earlierBuilds->getOutcome() == FileLock::Outcome::busy);
        }

        int getError() const noexcept   { return folder.getError(); }

    private:
        const juce::uint32 deadline;
        FileLock folder;
        std::optional<FileLock> earlierBuilds;

        JUCE_DECLARE_NON_COPYABLE (SettingsLock)
    };

    bool parseValues (const juce::MemoryBlock& bytes, juce::StringPairArray& values)
    {
        const auto xml = UntrustedInput::parseXml (bytes.getData(), bytes.getSize());

        if (xml == nullptr || ! xml->hasTagName (fileTag.toString()) || xml->getNumChildElements() > SettingsFile::maxValues)
            return false;

        for (auto* element : xml->getChildWithTagNameIterator (valueTag.toString()))
        {
            const auto name = element->getStringAttribute (nameAttribute);

            // Files JUCE wrote hold a value that looked like XML as a child element.
            if (name.isNotEmpty())
                values.set (name, element->getFirstChildElement() != nullptr
                                      ? element->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                      : element->getStringAttribute (valueAttribute));
        }

        return true;
    }

    /** The file's bytes in JUCE's XML form, every value as an attribute: nothing is parsed on the way out. */
    juce::MemoryBlock documentOf (const juce::StringPairArray& values)
    {
        juce::XmlElement document (fileTag);

        for (auto& key : values.getAllKeys())
        {
            auto* element = document.createNewChildElement (valueTag);
            element->setAttribute (nameAttribute, key);
            element->setAttribute (valueAttribute, values[key]);
        }

        juce::MemoryOutputStream out;
        document.writeTo (out);
        return out.getMemoryBlock();
    }

    bool isWithinLimits (const juce::StringPairArray& values, const juce::MemoryBlock& document)
    {
        return values.size() <= SettingsFile::maxValues && (juce::int64) document.getSize() <= SettingsFile::maxFileBytes;
    }
}

//==============================================================================
struct SettingsFile::Change
{
    juce::String key, value;
    bool removed;
};

SettingsFile::SettingsFile (const juce::PropertiesFile::Options& fileOptions)
    : juce::PropertySet (fileOptions.ignoreCaseOfKeyNames),
      file (UserFolders::settingsFile (fileOptions)), options (fileOptions), lastSynced (fileOptions.ignoreCaseOfKeyNames)
{
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

std::unique_ptr<SettingsFile> SettingsFile::open (const juce::PropertiesFile::Options& fileOptions)
{
    std::unique_ptr<SettingsFile> store (new SettingsFile (fileOptions));
    return store->start() ? std::move (store) : nullptr;
}

bool SettingsFile::start()
{
    if (file == juce::File())
    {
        log ("no home folder (HOME is empty or unset and the password database has none): settings are not saved");
        writable = false;
        return true;
    }

    juce::StringPairArray values (options.ignoreCaseOfKeyNames);
    auto reading = read (file, values);

    if (reading == Reading::refused)
    {
        // Another instance may have set it aside and written a new one meanwhile. While another
        // process holds the lock, the first save sets the file aside.
        const SettingsLock fileLock (file, maxLockWaitMilliseconds);

        if (fileLock.isHeld())
        {
            values.clear();
            reading = read (file, values);

            if (reading == Reading::refused && ! setAside())
                return false;
        }
        else if (! fileLock.isBusy())
        {
            log ("the settings file cannot be read as settings, and its folder cannot be locked to move it aside: "
                 + reasonOf (fileLock.getError()));
            return false;
        }
    }

    if (reading == Reading::unreadable)
    {
        log ("the settings file " + file.getFullPathName().quoted() + " cannot be read: this run starts from defaults and does not save over it");
        writable = false;
    }
    else if (reading == Reading::values)
    {
        getAllProperties() = values;
        lastSynced = values;
    }

    return true;
}

SettingsFile::Reading SettingsFile::read (const juce::File& source, juce::StringPairArray& values)
{
    juce::MemoryBlock bytes;

    switch (UntrustedInput::readFile (source, maxFileBytes, bytes))
    {
        case UntrustedInput::FileReading::missing:      return Reading::missing;
        case UntrustedInput::FileReading::unreadable:   return Reading::unreadable;
        case UntrustedInput::FileReading::tooLarge:     return Reading::refused;
        case UntrustedInput::FileReading::read:         break;
    }

    return parseValues (bytes, values) ? Reading::values : Reading::refused;
}

bool SettingsFile::readValues (const juce::File& source, juce::StringPairArray& values)
{
    return read (source, values) == Reading::values;
}

bool SettingsFile::setAside()
{
    const auto copy = SetAsideCopies (file, maxDamagedCopies).setAside();

    if (copy == juce::File())
        return false;

    log ("the settings file could not be read as settings and is kept as " + copy.getFileName().quoted());
    return true;
}

//==============================================================================
void SettingsFile::setValue (juce::StringRef key, const juce::var& value)
{
    const juce::ScopedLock sl (getLock());

    if (key.isEmpty())
        return;

    chosen.addIfNotAlreadyThere (key, options.ignoreCaseOfKeyNames);

    // PropertySet reports a change only where the value differs from the one held.
    const auto held = containsKey (key) && getValue (key) == value.toString();
    juce::PropertySet::setValue (key, value);

    if (held)
        propertyChanged();
}

std::vector<SettingsFile::Change> SettingsFile::changes()
{
    const auto& current = getAllProperties();
    std::vector<Change> found;

    // Removals first: they only ever make room.
    for (auto& key : lastSynced.getAllKeys())
        if (! current.containsKey (key))
            found.push_back ({ key, {}, true });

    for (auto& key : chosen)
        if (! current.containsKey (key) && ! lastSynced.containsKey (key))
            found.push_back ({ key, {}, true });

    for (auto& key : current.getAllKeys())
    {
        const auto value = current[key];

        // A value chosen again is a change too: the file may hold another instance's since.
        if (chosen.contains (key, options.ignoreCaseOfKeyNames) || ! lastSynced.containsKey (key) || lastSynced[key] != value)
            if (const auto cleanKey = StoredText::clean (key); cleanKey.isNotEmpty())
                found.push_back ({ cleanKey, StoredText::clean (value), false });
    }

    return found;
}

void SettingsFile::apply (juce::StringPairArray& values, const Change& change)
{
    if (change.removed)
        values.remove (juce::StringRef (change.key));
    else
        values.set (change.key, change.value);
}

bool SettingsFile::mergeWithinLimits (const juce::StringPairArray& onDisk, juce::StringPairArray& merged, juce::MemoryBlock& document)
{
    const auto found = changes();
    merged = onDisk;

    for (auto& change : found)
        apply (merged, change);

    document = documentOf (merged);

    if (isWithinLimits (merged, document))
        return true;

    // Past the reader's limits: each change is laid on only if the file then still fits.
    merged = onDisk;
    document = documentOf (merged);

    for (auto& change : found)
    {
        auto attempt = merged;
        apply (attempt, change);

        if (auto attemptDocument = documentOf (attempt); isWithinLimits (attempt, attemptDocument))
        {
            merged = std::move (attempt);
            document = std::move (attemptDocument);
        }
        else
        {
            log ("the setting " + change.key.quoted() + " is not saved: the settings file would hold more than "
                 + juce::String (maxValues) + " values or " + juce::String (maxFileBytes) + " bytes");
        }
    }

    return isWithinLimits (merged, document);
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    stopTimer();

    if (options.doNotSave || ! writable)
        return false;

    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return saveFailed ("its folder cannot be made: " + made.getErrorMessage());

    // Another process holding the lock costs the host one wait of a second at most: after a
    // save that found it held, each save (the timer's retries among them) tries it only once.
    const SettingsLock fileLock (file, lockWasBusy ? 0 : maxLockWaitMilliseconds);
    lockWasBusy = fileLock.isBusy();

    if (lockWasBusy)
    {
        startTimer (lockRetryMilliseconds);
        return saveFailed ("another process holds the settings lock; the changes stay in memory and are tried again");
    }

    if (! fileLock.isHeld())
        return saveFailed ("its folder cannot be locked: " + reasonOf (fileLock.getError()));

    juce::StringPairArray onDisk (options.ignoreCaseOfKeyNames);

    switch (read (file, onDisk))
    {
        case Reading::unreadable:
            return saveFailed ("the file on disk cannot be read");

        case Reading::refused:
            if (! setAside())
                return saveFailed ("the file on disk is refused and cannot be moved aside: " + reasonOf (errno));

            // Nothing this instance holds is lost with the file.
            onDisk = getAllProperties();
            break;

        case Reading::missing:
        case Reading::values:
            break;
    }

    juce::StringPairArray merged (options.ignoreCaseOfKeyNames);
    juce::MemoryBlock document;

    if (! mergeWithinLimits (onDisk, merged, document))
        return saveFailed ("what it holds would pass its own limits");

    if (const auto written = OpenedFolder::writeFile (file, document); ! written.wasWritten())
        return saveFailed (written.describe());

    getAllProperties() = merged;
    lastSynced = merged;
    chosen.clear();
    writeRequested = false;
    return true;
}

bool SettingsFile::saveFailed (const juce::String& reason)
{
    log ("the settings file is not saved: " + reason);
    return false;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsToBeSaved() || save();
}

bool SettingsFile::needsToBeSaved()
{
    const juce::ScopedLock sl (getLock());
    return writeRequested || ! changes().empty();
}

void SettingsFile::setNeedsToBeSaved (bool needsSaving)
{
    const juce::ScopedLock sl (getLock());
    writeRequested = needsSaving;
}

bool SettingsFile::reloadFromDisk()
{
    if (! writable)
        return false;

    // Read under the lock a save holds: a file read before another thread's save and laid over
    // the memory after it would take back the change that save just wrote.
    const juce::ScopedLock sl (getLock());
    juce::StringPairArray onDisk (options.ignoreCaseOfKeyNames);

    if (const auto reading = read (file, onDisk); reading != Reading::values && reading != Reading::missing)
        return false;

    auto merged = onDisk;

    for (auto& change : changes())
        apply (merged, change);

    getAllProperties() = merged;
    lastSynced = onDisk;
    return true;
}

juce::String SettingsFile::readSharedValue (const juce::String& key)
{
    const juce::ScopedLock sl (getLock());
    reloadFromDisk();
    return getAllProperties()[key];
}

bool SettingsFile::writeSharedValue (const juce::String& key, const juce::String& value)
{
    const juce::ScopedLock sl (getLock());
    reloadFromDisk();
    setValue (key, value);
    return save();
}

void SettingsFile::propertyChanged()
{
    // As JUCE's store does: a change is written after a pause, several changes at once.
    if (options.millisecondsBeforeSaving > 0)
        startTimer (options.millisecondsBeforeSaving);
    else if (options.millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    // The delayed save of a change made up to two seconds ago, or another try at one that found
    // the lock held.
    saveIfNeeded();
}
