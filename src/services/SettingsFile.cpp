#include "SettingsFile.h"
#include "UntrustedInput.h"

SettingsFile::SettingsFile (const Options& fileOptions, juce::StringArray keys)
    : juce::PropertiesFile (fileOptions), sharedKeys (std::move (keys))
{
}

SettingsFile::~SettingsFile()
{
    // JUCE's own destructor would save the stale copy: save a fresh one first.
    saveWithFreshSharedValues();
}

std::unique_ptr<SettingsFile> SettingsFile::open (const Options& fileOptions, juce::StringArray keys)
{
    const auto file = fileOptions.getDefaultFile();

    // JUCE would read whatever lies there (a pipe, a device, a DOCTYPE naming another file, nesting
    // deep enough to overflow its recursive parser):
    // set it aside so the store starts from defaults and the next save writes a clean file.
    if (! isSafeToRead (file))
    {
        file.moveFileTo (file.getSiblingFile (file.getFileName() + ".damaged"));

        if (! isSafeToRead (file))
            return {};
    }

    return std::unique_ptr<SettingsFile> (new SettingsFile (fileOptions, std::move (keys)));
}

bool SettingsFile::isSafeToRead (const juce::File& file)
{
    if (! file.exists() && ! file.isSymbolicLink())
        return true;

    juce::String text;
    return UntrustedInput::readTextFile (file, maxFileBytes, text) && UntrustedInput::isSafeXml (text);
}

bool SettingsFile::reloadFromDisk()
{
    const auto xml = UntrustedInput::readXmlFile (getFile(), maxFileBytes);

    if (xml == nullptr || xml->getTagName() != "PROPERTIES")
        return false;

    const juce::ScopedLock sl (getLock());

    for (auto* element : xml->getChildWithTagNameIterator ("VALUE"))
        if (const auto name = element->getStringAttribute ("name"); name.isNotEmpty())
            getAllProperties().set (name, element->getStringAttribute ("val"));

    return true;
}

juce::String SettingsFile::readSharedValue (const juce::String& key)
{
    juce::String value;
    bool found = false;

    if (auto xml = UntrustedInput::readXmlFile (getFile(), maxFileBytes))
    {
        if (xml->getTagName() == "PROPERTIES")
        {
            for (auto* element : xml->getChildWithTagNameIterator ("VALUE"))
            {
                if (element->getStringAttribute ("name") == key)
                {
                    value = element->getStringAttribute ("val");
                    found = true;
                }
            }
        }
    }

    const juce::ScopedLock sl (getLock());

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

    if (! needsToBeSaved())
        return;

    refreshSharedValues();
    save();
}

void SettingsFile::propertyChanged()
{
    refreshSharedValues();
    juce::PropertiesFile::propertyChanged();
}

void SettingsFile::timerCallback()
{
    // The delayed save of a change made up to two seconds ago.
    saveWithFreshSharedValues();
}
