#include "PresetManagerLumora.h"
#include "UserFolders.h"
#include "io/AtomicFileWriter.h"
#include "io/FolderEntries.h"
#include "io/NameCase.h"
#include "io/UntrustedInput.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ParameterTreeXml.h"

#include <cstdio>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
    struct RootFolders
    {
        juce::File commonApplicationData, userDocuments;
    };

    /** Set on the message thread, read on the preset file thread too. Made when the code is
        loaded, so it outlives the preset file thread, which is made on first use and stopped first. */
    struct SharedRootFolders
    {
        juce::CriticalSection lock;
        RootFolders roots;
    } sharedRootFolders;

    RootFolders rootFolders()
    {
        const juce::ScopedLock lock (sharedRootFolders.lock);
        return sharedRootFolders.roots;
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

    /** A folder's files, or its subfolders, symbolic links followed. Read from the folder's own
        entries: JUCE's listing asks the file system about every file, which for a library of
        thousands of presets takes a noticeable part of a second. Only a link is looked at more
        closely; of files, only regular ones are taken. */
    juce::Array<juce::File> entriesOf (const juce::File& folder, bool subfolders)
    {
        using Kind = FolderEntries::Kind;
        juce::Array<juce::File> entries;

        for (const auto& entry : FolderEntries::of (folder))
        {
            const auto file = folder.getChildFile (entry.name);

            if (entry.kind == (subfolders ? Kind::folder : Kind::file)
                 || (entry.kind == Kind::link && (subfolders ? file.isDirectory() : PresetManagerLumora::isRegularFile (file))))
                entries.add (file);
        }

        return entries;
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
    const juce::ScopedLock lock (sharedRootFolders.lock);
    sharedRootFolders.roots = { commonApplicationData, userDocuments };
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
    // Links followed, as the writer follows them: a link to the preset is the preset. Whatever is
    // no regular file (a dangling link, a folder, a pipe) is no preset, so not this one.
    struct stat first, second;

    if (stat (a.getFullPathName().toRawUTF8(), &first) != 0 || stat (b.getFullPathName().toRawUTF8(), &second) != 0
         || ! S_ISREG (first.st_mode) || ! S_ISREG (second.st_mode))
        return false;

    if (first.st_dev == second.st_dev && first.st_ino == second.st_ino)
        return true;

    // exFAT through FUSE numbers each spelling of a name as an inode of its own: there, of two
    // names in one folder that differ only in letter case, one is no entry of the folder. Where
    // letter case counts, both are.
    const auto folder = a.getParentDirectory();

    if (b.getParentDirectory() != folder || ! NameCase::sameIgnoringCase (a.getFileName(), b.getFileName()))
        return false;

    auto listed = 0;

    for (const auto& entry : FolderEntries::of (folder))
        listed += entry.name == a.getFileName() || entry.name == b.getFileName() ? 1 : 0;

    return listed < 2;
   #endif
}

bool PresetManagerLumora::isRegularFile (const juce::File& file)
{
   #if JUCE_WINDOWS
    return file.existsAsFile();
   #else
    struct stat info;
    return stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
   #endif
}

bool PresetManagerLumora::nameIsTaken (const juce::File& file)
{
   #if JUCE_WINDOWS
    return file.exists();
   #else
    struct stat info;
    return lstat (file.getFullPathName().toRawUTF8(), &info) == 0;
   #endif
}

juce::Array<juce::File> PresetManagerLumora::Library::allPresets() const
{
    juce::Array<juce::File> all;

    for (const auto& files : presets)
        all.addArray (files);

    return all;
}

std::pair<int, int> PresetManagerLumora::Library::positionOf (int index) const
{
    for (int folder = 0; folder < (int) presets.size() && index >= 0; ++folder)
    {
        if (index < presets[(size_t) folder].size())
            return { folder, index };

        index -= presets[(size_t) folder].size();
    }

    return { -1, -1 };
}

PresetManagerLumora::Library PresetManagerLumora::listLibrary()
{
    Library library;
    library.folders = getPresetFolders();

    for (const auto& folder : library.folders)
    {
        auto files = findPresetFiles (folder);
        sortPresetFiles (files, folder);
        library.presets.push_back (std::move (files));
    }

    return library;
}

int PresetManagerLumora::indexOfPreset (const juce::Array<juce::File>& files, const juce::String& path, const juce::String& name)
{
    if (path.isNotEmpty())
        for (int i = 0; i < files.size(); ++i)
            if (files.getReference (i).getFullPathName() == path)
                return i;

    for (int i = 0; i < files.size(); ++i)
        if (files.getReference (i).getFileNameWithoutExtension() == name)
            return i;

    return -1;
}

PresetManagerLumora::PresetFile PresetManagerLumora::readPresetFile (const juce::File& file, const juce::Identifier& stateType)
{
    PresetFile read;
    juce::MemoryBlock bytes;
    read.reading = UntrustedInput::readFile (file, maxPresetFileBytes, bytes);

    if (read.reading == UntrustedInput::FileReading::read)
        if (auto xml = UntrustedInput::parseXml (bytes.getData(), bytes.getSize()); xml != nullptr && xml->getTagName().equalsIgnoreCase (stateType.toString()))
            read.preset = std::move (xml);

    return read;
}

bool PresetManagerLumora::loadPreset (juce::AudioProcessorValueTreeState& tree, const juce::XmlElement& preset, const juce::File& file)
{
    if (! preset.getTagName().equalsIgnoreCase (tree.state.getType().toString()))
        return false;

    juce::XmlElement xml (preset);
    const auto author = ParameterTreeXml::keptText (xml.getStringAttribute ("Author"));
    const auto unitBaseAltActive = tree.state.getProperty ("unitBaseAltActive", false);

    // Taken out before the tree sees the file, so these parameters never move, not even for a block.
    removeExcludedParameters (xml);

    if (! ParameterTreeXml::apply (tree, xml))
        return false;

    tree.state.setProperty ("unitBaseAltActive", unitBaseAltActive, nullptr);
    tree.state.setProperty ("Author", author, nullptr);
    tree.state.setProperty ("presetFullPath", file.getFullPathName(), nullptr);
    return true;
}

bool PresetManagerLumora::loadPreset (juce::AudioProcessorValueTreeState& tree, const juce::File& file)
{
    const auto read = readPresetFile (file, tree.state.getType());
    return read.preset != nullptr && loadPreset (tree, *read.preset, file);
}

bool PresetManagerLumora::loadPresetAndResetLoudness (juce::AudioProcessorValueTreeState& tree, const PresetFile& read,
                                                      const juce::File& file, CorvaneAudioProcessor& processor)
{
    const auto loaded = read.preset != nullptr && loadPreset (tree, *read.preset, file);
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

juce::MemoryBlock PresetManagerLumora::presetFileBytes (juce::AudioProcessorValueTreeState& tree, const juce::String& author,
                                                        const juce::String& presetName)
{
    auto xml = tree.copyState().createXml();

    if (xml == nullptr)
        return {};

    xml->setAttribute ("Author", author);
    xml->setAttribute ("PresetName", presetName);
    xml->setAttribute ("presetName", presetName);
    xml->setAttribute ("pluginVersion", "1.0.1");
    xml->setAttribute ("pluginVersionCode", 65537);

    removeSessionAttributes (*xml);
    removeExcludedParameters (*xml);
    ParameterTreeXml::keepTexts (*xml);

    juce::MemoryOutputStream text;
    xml->writeTo (text);
    return text.getMemoryBlock();
}

AtomicFileWriter::Result PresetManagerLumora::writePresetFile (const juce::File& file, const juce::MemoryBlock& bytes,
                                                               AtomicFileWriter::Mode mode)
{
    if (bytes.isEmpty())
        return {};

    return AtomicFileWriter::write (file, bytes, mode);
}

bool PresetManagerLumora::renamePresetFile (const juce::File& oldFile, const juce::File& newFile, const juce::MemoryBlock& bytes)
{
    // A name of the same file (another spelling, a link to it) only takes the new stored names:
    // written there and then removed, the old name would take the preset with it.
    if (isSameFile (oldFile, newFile))
        return isRegularFile (oldFile) && writePresetFile (oldFile, bytes).wasWritten();

    // The preset is written under its new name (replacing a target only with a complete file), and
    // only then is the old file removed. When the old file cannot go, the new one is taken back (a
    // replaced preset restored), so a failure leaves the library as it was. Only a regular file is
    // replaced: anything else of that name stays, unopened.
    using Mode = AtomicFileWriter::Mode;
    juce::MemoryBlock replacedPreset;
    const auto replacing = nameIsTaken (newFile);

    if (! isRegularFile (oldFile)
         || (replacing && ! UntrustedInput::readFileBytes (newFile, std::numeric_limits<juce::int64>::max(), replacedPreset))
         || ! writePresetFile (newFile, bytes, replacing ? Mode::replace : Mode::createNew).wasWritten())
        return false;

    if (oldFile.deleteFile())
        return true;

    const auto rolledBack = replacing ? AtomicFileWriter::write (newFile, replacedPreset).wasWritten()
                                      : newFile.deleteFile();

    if (! rolledBack)
        juce::Logger::writeToLog ("Rename failed and could not be undone: " + newFile.getFullPathName());

    return false;
}

bool PresetManagerLumora::movePresetFile (const juce::File& oldFile, const juce::File& newFile)
{
    // Its bytes are not this instance's to rewrite; under a name of the same file nothing could change.
    if (! isRegularFile (oldFile) || isSameFile (oldFile, newFile))
        return false;

    if (! nameIsTaken (newFile))
        return AtomicFileWriter::moveToFreeName (oldFile, newFile).wasWritten();

    return isRegularFile (newFile)
        && std::rename (oldFile.getFullPathName().toRawUTF8(), newFile.getFullPathName().toRawUTF8()) == 0;
}

bool savePresetAsXML (juce::AudioProcessorValueTreeState& tree, const juce::File& file,
                      const juce::String& author, const juce::String& presetName)
{
    return PresetManagerLumora::writePresetFile (file, PresetManagerLumora::presetFileBytes (tree, author, presetName)).wasWritten();
}
