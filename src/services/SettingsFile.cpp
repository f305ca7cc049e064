#include "SettingsFile.h"
#include "UserFolders.h"
#include "io/StoredText.h"
#include "io/UntrustedInput.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{
    const juce::Identifier fileTag ("PROPERTIES"), valueTag ("VALUE"), nameAttribute ("name"), valueAttribute ("val");

    void log (const juce::String& text)
    {
        juce::Logger::writeToLog ("Vantrel Cut: " + text);
    }

    /** Holds an exclusive lock on "<settings file>.lock" for as long as it lives, the same lock in
        every process and every instance; the wait is the length of another instance's read and
        write of the file. */
    class SettingsLock
    {
    public:
        explicit SettingsLock (const juce::File& settings)
            : fd (::open ((settings.getFullPathName() + ".lock").toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
        {
            if (fd < 0)
                return;

            int result;
            while ((result = ::flock (fd, LOCK_EX)) != 0 && errno == EINTR) {}

            if (result != 0)
            {
                ::close (fd);
                fd = -1;
            }
        }

        ~SettingsLock()
        {
            if (fd >= 0)
                ::close (fd);
        }

        bool isHeld() const noexcept    { return fd >= 0; }

    private:
        int fd;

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

    bool replaceFile (const juce::File& file, const juce::MemoryBlock& bytes)
    {
        // As XmlElement::writeTo (File) does: a reader sees the old file or the new one, never half of it.
        juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

        {
            juce::FileOutputStream out (temporary.getFile());

            if (! out.openedOk() || ! out.write (bytes.getData(), bytes.getSize()))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        return temporary.overwriteTargetFileWithTemporary();
    }

    /** Renames without ever replacing a file of that name. */
    bool renameIfFree (const juce::File& source, const juce::File& target)
    {
        const auto from = source.getFullPathName().toStdString(), to = target.getFullPathName().toStdString();

        if (::renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return true;

        if (errno != EINVAL && errno != ENOSYS)
            return false;

        // A file system without the flag: a new link fails on a name that is taken too.
        return ::link (from.c_str(), to.c_str()) == 0 && ::unlink (from.c_str()) == 0;
    }

    /** The part between "<name>." and ".damaged" of a copy this store set aside (date, time and
        an optional counter: "20250131-235959" or "20250131-235959-2"), or empty. */
    juce::String damagedCopyStamp (const juce::File& settings, const juce::File& candidate)
    {
        const auto prefix = settings.getFileName() + ".";
        const auto name = candidate.getFileName();

        if (! name.startsWith (prefix) || ! name.endsWith (".damaged"))
            return {};

        const auto stamp = name.substring (prefix.length(), name.length() - 8);
        const auto isDateAndTime = stamp.length() >= 15 && stamp.substring (0, 8).containsOnly ("0123456789")
                                && stamp[8] == '-' && stamp.substring (9, 15).containsOnly ("0123456789");
        const auto counter = stamp.substring (15);
        const auto hasCounter = counter.isEmpty() || (counter.startsWithChar ('-') && counter.length() > 1
                                                      && counter.substring (1).containsOnly ("0123456789"));

        return isDateAndTime && hasCounter ? stamp : juce::String();
    }

    /** Which copy of its second a stamp names: 1 for the first, then its counter. */
    int copyNumberOf (const juce::String& stamp)
    {
        return stamp.length() > 16 ? stamp.substring (16).getIntValue() : 1;
    }

    /** The copies this store set aside beside the settings file, newest first. */
    juce::Array<juce::File> damagedCopiesOf (const juce::File& settings)
    {
        juce::Array<juce::File> copies;

        for (auto& candidate : settings.getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.damaged",
                                                                             juce::File::FollowSymlinks::no))
            if (damagedCopyStamp (settings, candidate).isNotEmpty())
                copies.add (candidate);

        const auto age = [&settings] (const juce::File& copy)
        {
            const auto stamp = damagedCopyStamp (settings, copy);
            return stamp.substring (0, 15) + juce::String (copyNumberOf (stamp)).paddedLeft ('0', 6);
        };

        std::sort (copies.begin(), copies.end(), [&age] (const juce::File& a, const juce::File& b) { return age (a) > age (b); });
        return copies;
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
        // Another instance may have set it aside and written a new one meanwhile.
        const SettingsLock fileLock (file);
        values.clear();
        reading = read (file, values);

        if (reading == Reading::refused && ! (fileLock.isHeld() && setAside (file)))
            return false;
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

bool SettingsFile::setAside (const juce::File& source)
{
    // Bytes kept as they were, under a name no earlier copy holds, numbered after every copy of
    // the same second so that the newest is always the last.
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    int number = 1;

    for (auto& copy : damagedCopiesOf (source))
        if (const auto other = damagedCopyStamp (source, copy); other.startsWith (stamp))
            number = juce::jmax (number, copyNumberOf (other) + 1);

    for (const auto last = number + 100; number < last; ++number)
    {
        const auto target = source.getSiblingFile (source.getFileName() + "." + stamp
                                                   + (number > 1 ? "-" + juce::String (number) : juce::String()) + ".damaged");

        if (renameIfFree (source, target))
        {
            log ("the settings file could not be read as settings and is kept as " + target.getFileName().quoted());

            const auto kept = damagedCopiesOf (source);

            for (int i = maxDamagedCopies; i < kept.size(); ++i)
                kept.getReference (i).deleteFile();

            return true;
        }

        if (errno != EEXIST)
            return false;
    }

    return false;
}

//==============================================================================
std::vector<SettingsFile::Change> SettingsFile::changes()
{
    const auto& current = getAllProperties();
    std::vector<Change> found;

    // Removals first: they only ever make room.
    for (auto& key : lastSynced.getAllKeys())
        if (! current.containsKey (key))
            found.push_back ({ key, {}, true });

    for (auto& key : current.getAllKeys())
    {
        const auto value = current[key];

        if (! lastSynced.containsKey (key) || lastSynced[key] != value)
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

    if (options.doNotSave || ! writable || ! file.getParentDirectory().createDirectory())
        return false;

    const SettingsLock fileLock (file);

    if (! fileLock.isHeld())
        return false;

    juce::StringPairArray onDisk (options.ignoreCaseOfKeyNames);

    switch (read (file, onDisk))
    {
        case Reading::unreadable:   return false;
        case Reading::refused:      if (! setAside (file)) return false; onDisk.clear(); break;
        case Reading::missing:
        case Reading::values:       break;
    }

    juce::StringPairArray merged (options.ignoreCaseOfKeyNames);
    juce::MemoryBlock document;

    if (! mergeWithinLimits (onDisk, merged, document))
    {
        log ("the settings file is not saved: what it holds would pass its own limits");
        return false;
    }

    if (! replaceFile (file, document))
        return false;

    getAllProperties() = merged;
    lastSynced = merged;
    writeRequested = false;
    return true;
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

    // Brought in line first, so a value this copy holds from before another instance's change is
    // still written when it is chosen again.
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
    // The delayed save of a change made up to two seconds ago.
    saveIfNeeded();
}
