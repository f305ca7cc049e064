#include "PresetManagerLumora.h"
#include "UserFolders.h"
#include "io/AtomicFileWriter.h"
#include "io/UntrustedInput.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ParameterTreeXml.h"

#if ! JUCE_WINDOWS
 #include <cstring>
 #include <dirent.h>
 #include <sys/stat.h>
#endif

namespace
{
    struct RootFolders
    {
        juce::File commonApplicationData, userDocuments;
    };

    RootFolders& rootFolders()
    {
        static RootFolders roots;
        return roots;
    }

    juce::File rootOr (const juce::File& injected, juce::File::SpecialLocationType location)
    {
        return injected != juce::File() ? injected : UserFolders::specialLocation (location);
    }

    bool nameIsBefore (const juce::String& a, const juce::String& b)
    {
        return a.compareIgnoreCase (b) < 0;
    }

    bool fileNameIsBefore (const juce::File& a, const juce::File& b)
    {
        return nameIsBefore (a.getFileName(), b.getFileName());
    }

    /** A folder's files, or its subfolders, symbolic links followed. */
    juce::Array<juce::File> entriesOf (const juce::File& folder, bool subfolders)
    {
       #if JUCE_WINDOWS
        return folder.findChildFiles (subfolders ? juce::File::findDirectories : juce::File::findFiles, false, "*",
                                      juce::File::FollowSymlinks::yes);
       #else
        // By the directory's own entries: JUCE's listing asks the file system about every file,
        // which for a library of thousands of presets takes a noticeable part of a second, and it
        // makes texts of names that are not UTF-8 in a way that writes past their end. Such a name
        // is left out, as no juce::File can name it. Only a link or an entry of unknown kind is
        // looked at more closely.
        juce::Array<juce::File> entries;

        if (auto* dir = opendir (folder.getFullPathName().toRawUTF8()))
        {
            const auto kind = subfolders ? DT_DIR : DT_REG;

            while (auto* entry = readdir (dir))
            {
                const auto length = std::strlen (entry->d_name);

                if (! UntrustedInput::isWellFormedUtf8 (entry->d_name, length))
                    continue;

                const auto name = juce::String::fromUTF8 (entry->d_name, (int) length);

                if (name == "." || name == "..")
                    continue;

                const auto file = folder.getChildFile (name);

                if (entry->d_type == kind || ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN)
                                               && (subfolders ? file.isDirectory() : file.existsAsFile())))
                    entries.add (file);
            }

            closedir (dir);
        }

        return entries;
       #endif
    }

    /** Subfolders in name order, as Windows lists them; other systems list in no fixed order. */
    juce::Array<juce::File> subfoldersOf (const juce::File& folder)
    {
        auto folders = entriesOf (folder, true);
        std::sort (folders.begin(), folders.end(), fileNameIsBefore);
        return folders;
    }
}

const juce::StringArray& PresetManagerLumora::excludedParameterIDs()
{
    return ParameterIDs::excludedFromPresets();
}

void PresetManagerLumora::setRootFolders (const juce::File& commonApplicationData, const juce::File& userDocuments)
{
    rootFolders() = { commonApplicationData, userDocuments };
}

juce::File PresetManagerLumora::getFactoryPresetsFolder()
{
    return rootOr (rootFolders().commonApplicationData, juce::File::commonApplicationDataDirectory)
             .getChildFile ("Application Support").getChildFile ("[Orvik] Lumora").getChildFile ("Vantrel Cut")
             .getChildFile ("Resources").getChildFile ("Presets");
}

juce::File PresetManagerLumora::getUserPresetsFolder()
{
    const auto documents = rootOr (rootFolders().userDocuments, juce::File::userDocumentsDirectory);

    // Without a home folder there is none: a path built on an empty one would start at the root.
    return documents == juce::File() ? juce::File()
                                     : documents.getChildFile ("[Orvik] Lumora").getChildFile ("Presets")
                                                .getChildFile ("Vantrel Cut").getChildFile ("User");
}

juce::Array<juce::File> PresetManagerLumora::getPresetFolders()
{
    auto factory = getFactoryPresetsFolder();

   #if JUCE_WINDOWS
    // The factory path holds "[", which Windows' long-path form keeps literal.
    const auto path = factory.getFullPathName();

    if (path.contains ("[") && path.length() >= 2 && path[1] == ':')
        factory = juce::File ("\\\\?\\" + path);
   #endif

    juce::Array<juce::File> folders;

    if (factory.isDirectory())
    {
        for (auto& folder : subfoldersOf (factory))
        {
            if (folder.getFileName().equalsIgnoreCase ("Vantrel Cut"))
                for (auto& inner : subfoldersOf (folder))
                    folders.addIfNotAlreadyThere (inner);
            else
                folders.addIfNotAlreadyThere (folder);
        }
    }

    const auto user = getUserPresetsFolder();

    if (user.exists())
        folders.add (user);

    std::stable_sort (folders.begin(), folders.end(), fileNameIsBefore);

    return folders;
}

juce::Array<juce::File> PresetManagerLumora::findPresetFiles (const juce::File& folder)
{
    // The extension is matched in any letter case on every system.
    juce::Array<juce::File> presets;

    for (auto& file : entriesOf (folder, false))
        if (file.getFileName().endsWithIgnoreCase (".xml"))
            presets.add (file);

    return presets;
}

void PresetManagerLumora::sortPresetFiles (juce::Array<juce::File>& files, const juce::File& folder)
{
    // Each name is taken once: taken anew in every comparison, a large library sorted slowly.
    std::vector<std::pair<juce::String, juce::File>> named;
    named.reserve ((size_t) files.size());

    for (const auto& file : files)
        named.emplace_back (file.getFileNameWithoutExtension(), file);

    std::stable_sort (named.begin(), named.end(), [] (const auto& a, const auto& b) { return nameIsBefore (a.first, b.first); });

    for (size_t i = 0; i < named.size(); ++i)
        files.getReference ((int) i) = named[i].second;

    if (! folder.getFileName().equalsIgnoreCase ("Curated"))
        return;

    for (int i = 0; i < files.size(); ++i)
    {
        if (files.getReference (i).getFileNameWithoutExtension().equalsIgnoreCase ("Fresh Start"))
        {
            files.move (i, 0);
            return;
        }
    }
}

bool PresetManagerLumora::isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b)
        return true;

   #if JUCE_WINDOWS
    return false;
   #else
    struct stat first, second;

    if (lstat (a.getFullPathName().toRawUTF8(), &first) != 0 || lstat (b.getFullPathName().toRawUTF8(), &second) != 0)
        return false;

    if (first.st_dev == second.st_dev && first.st_ino == second.st_ino)
        return true;

    // exFAT through FUSE numbers each spelling of a name as an inode of its own: there, of two
    // names in one folder that differ only in letter case, one is no entry of the folder.
    const auto folder = a.getParentDirectory();

    if (b.getParentDirectory() != folder || ! a.getFileName().equalsIgnoreCase (b.getFileName()))
        return false;

    const auto entries = entriesOf (folder, false);
    return ! entries.contains (a) || ! entries.contains (b);
   #endif
}

bool PresetManagerLumora::loadPreset (juce::AudioProcessorValueTreeState& tree, const juce::File& file)
{
    auto xml = UntrustedInput::readXmlFile (file, maxPresetFileBytes);

    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (tree.state.getType().toString()))
        return false;

    const auto author = ParameterTreeXml::keptText (xml->getStringAttribute ("Author"));
    const auto unitBaseAltActive = tree.state.getProperty ("unitBaseAltActive", false);

    // Taken out before the tree sees the file, so these parameters never move, not even for a block.
    removeExcludedParameters (*xml);

    if (! ParameterTreeXml::apply (tree, *xml))
        return false;

    tree.state.setProperty ("unitBaseAltActive", unitBaseAltActive, nullptr);
    tree.state.setProperty ("Author", author, nullptr);
    tree.state.setProperty ("presetFullPath", file.getFullPathName(), nullptr);
    return true;
}

bool PresetManagerLumora::loadPresetAndResetLoudness (juce::AudioProcessorValueTreeState& tree, const juce::File& file,
                                                      CorvaneAudioProcessor& processor)
{
    const auto loaded = loadPreset (tree, file);
    processor.resetLoudness();
    return loaded;
}

void PresetManagerLumora::removeSessionAttributes (juce::XmlElement& root)
{
    root.removeAttribute ("unitBaseAltActive");
    root.removeAttribute ("presetFullPath");
}

void PresetManagerLumora::removeExcludedParameters (juce::XmlElement& element)
{
    for (int i = element.getNumChildElements(); --i >= 0;)
    {
        auto* child = element.getChildElement (i);

        if (child->getTagName().equalsIgnoreCase ("PARAM") && excludedParameterIDs().contains (child->getStringAttribute ("id")))
            element.removeChildElement (child, true);
        else
            removeExcludedParameters (*child);
    }
}

//==============================================================================
juce::String readPresetAuthor (const juce::File& file)
{
    if (auto xml = UntrustedInput::readXmlFile (file, PresetManagerLumora::maxPresetFileBytes))
        return xml->getStringAttribute ("Author");

    return {};
}

bool savePresetAsXML (juce::AudioProcessorValueTreeState& tree, const juce::File& file,
                      const juce::String& author, const juce::String& presetName)
{
    auto xml = tree.copyState().createXml();

    if (xml == nullptr)
        return false;

    xml->setAttribute ("Author", author);
    xml->setAttribute ("PresetName", presetName);
    xml->setAttribute ("presetName", presetName);
    xml->setAttribute ("pluginVersion", "1.0.1");
    xml->setAttribute ("pluginVersionCode", 65537);

    PresetManagerLumora::removeSessionAttributes (*xml);
    PresetManagerLumora::removeExcludedParameters (*xml);
    ParameterTreeXml::keepTexts (*xml);

    juce::MemoryOutputStream text;
    xml->writeTo (text);

    return AtomicFileWriter::write (file, text.getData(), text.getDataSize()).wasWritten();
}
