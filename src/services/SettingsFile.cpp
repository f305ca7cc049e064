#include "SettingsFile.h"
#include "io/UntrustedInput.h"

namespace
{
    const juce::Identifier fileTag ("PROPERTIES"), valueTag ("VALUE"), nameAttribute ("name"), valueAttribute ("val");

    // The plug-in stores a few dozen keys; each key stored costs a search of those before it.
    constexpr int maxValues = 1024;
}

SettingsFile::SettingsFile (const juce::PropertiesFile::Options& fileOptions, juce::StringArray keys)
    : juce::PropertySet (fileOptions.ignoreCaseOfKeyNames),
      file (fileOptions.getDefaultFile()), options (fileOptions), sharedKeys (std::move (keys))
{
    juce::StringPairArray values (false);

    if (readValues (file, values))
        getAllProperties().addArray (values);
}

SettingsFile::~SettingsFile()
{
    saveWithFreshSharedValues();
}

std::unique_ptr<SettingsFile> SettingsFile::open (const juce::PropertiesFile::Options& fileOptions, juce::StringArray keys)
{
    if (! setAsideIfRefused (fileOptions.getDefaultFile()))
        return {};

    return std::unique_ptr<SettingsFile> (new SettingsFile (fileOptions, std::move (keys)));
}

bool SettingsFile::readValues (const juce::File& source, juce::StringPairArray& values)
{
    const auto xml = UntrustedInput::readXmlFile (source, maxFileBytes);

    if (xml == nullptr || ! xml->hasTagName (fileTag.toString()) || xml->getNumChildElements() > maxValues)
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

bool SettingsFile::setAsideIfRefused (const juce::File& source)
{
    if (! source.exists() && ! source.isSymbolicLink())
        return true;

    juce::StringPairArray values (false);

    if (readValues (source, values))
        return true;

    // A pipe, a device, a binary or cut-short file: kept as it is, beside the new one.
    source.moveFileTo (source.getSiblingFile (source.getFileName() + ".damaged"));
    return ! source.exists() && ! source.isSymbolicLink();
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    stopTimer();

    if (options.doNotSave || file == juce::File() || ! file.getParentDirectory().createDirectory()
        || ! setAsideIfRefused (file))
        return false;

    juce::XmlElement document (fileTag);

    // Every value as an attribute: nothing is parsed on the way out.
    for (auto& key : getAllProperties().getAllKeys())
    {
        auto* element = document.createNewChildElement (valueTag);
        element->setAttribute (nameAttribute, key);
        element->setAttribute (valueAttribute, getAllProperties()[key]);
    }

    if (! document.writeTo (file))
        return false;

    needsWriting = false;
    return true;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsWriting || save();
}

bool SettingsFile::needsToBeSaved() const
{
    const juce::ScopedLock sl (getLock());
    return needsWriting;
}

void SettingsFile::setNeedsToBeSaved (bool needsSaving)
{
    const juce::ScopedLock sl (getLock());
    needsWriting = needsSaving;
}

bool SettingsFile::reloadFromDisk()
{
    juce::StringPairArray values (false);

    if (! readValues (file, values))
        return false;

    const juce::ScopedLock sl (getLock());

    for (auto& key : values.getAllKeys())
        getAllProperties().set (key, values[key]);

    return true;
}

juce::String SettingsFile::readSharedValue (const juce::String& key)
{
    juce::StringPairArray values (false);
    readValues (file, values);

    const juce::ScopedLock sl (getLock());
    const auto found = values.containsKey (key);
    const auto value = values[key];

    if (found)
        getAllProperties().set (key, value);
    else
        getAllProperties().remove (juce::StringRef (key));

    return value;
}

bool SettingsFile::writeSharedValue (const juce::String& key, const juce::String& value)
{
    const juce::ScopedLock sl (getLock());

    for (auto& other : sharedKeys)
        if (other != key)
            readSharedValue (other);

    getAllProperties().set (key, value);
    setNeedsToBeSaved (true);
    return save();
}

void SettingsFile::refreshSharedValues()
{
    for (auto& key : sharedKeys)
        readSharedValue (key);
}

void SettingsFile::saveWithFreshSharedValues()
{
    const juce::ScopedLock sl (getLock());

    if (! needsWriting)
        return;

    refreshSharedValues();
    save();
}

void SettingsFile::propertyChanged()
{
    refreshSharedValues();
    needsWriting = true;

    // As JUCE's store does: a change is written after a pause, several changes at once.
    if (options.millisecondsBeforeSaving > 0)
        startTimer (options.millisecondsBeforeSaving);
    else if (options.millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    // The delayed save of a change made up to two seconds ago.
    saveWithFreshSharedValues();
}
