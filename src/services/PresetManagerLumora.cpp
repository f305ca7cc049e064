#include "PresetManagerLumora.h"
#include "UserFolders.h"
#include "io/AtomicFileWriter.h"
#include "io/FolderEntries.h"
#include "io/UntrustedInput.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ParameterTreeXml.h"

#include <algorithm>
#include <cstdio>
#include <optional>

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
    juce::Array<juce::File> entriesOf (const juce::File& folder, bool subfolders, const PresetManagerLumora::ShouldStop& shouldStop)
    {
        using Kind = FolderEntries::Kind;
        juce::Array<juce::File> entries;

        if (shouldStop && shouldStop())
            return entries;

        for (const auto& entry : FolderEntries::of (folder))
        {
            const auto file = entry.in (folder);

            if (entry.kind == Kind::link && shouldStop && shouldStop())
                break;

            if (entry.kind == (subfolders ? Kind::folder : Kind::file)
                 || (entry.kind == Kind::link && (subfolders ? file.isDirectory() : PresetManagerLumora::isRegularFile (file))))
                entries.add (file);
        }

        return entries;
    }

    /** Subfolders in name order, as Windows lists them; other systems list in no fixed order. */
    juce::Array<juce::File> subfoldersOf (const juce::File& folder, const PresetManagerLumora::ShouldStop& shouldStop)
    {
        auto folders = entriesOf (folder, true, shouldStop);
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

juce::Array<juce::File> PresetManagerLumora::getPresetFolders (const ShouldStop& shouldStop)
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
        for (auto& folder : subfoldersOf (factory, shouldStop))
        {
            if (folder.getFileName().equalsIgnoreCase ("Vantrel Cut"))
                for (auto& inner : subfoldersOf (folder, shouldStop))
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

juce::Array<juce::File> PresetManagerLumora::findPresetFiles (const juce::File& folder, const ShouldStop& shouldStop)
{
    // The extension is matched in any letter case on every system.
    juce::Array<juce::File> presets;

    for (auto& file : entriesOf (folder, false, shouldStop))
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

PresetManagerLumora::NewName PresetManagerLumora::newNameOf (const juce::File& preset, const juce::File& name)
{
    if (preset == name)
        return NewName::samePath;

    if (! nameIsTaken (name))
        return NewName::free;

   #if JUCE_WINDOWS
    return NewName::taken;
   #else
    // Links followed, as the writer follows them: a link to the preset is the preset. Whatever is
    // no regular file (a dangling link, a folder, a pipe) is no preset, so not this one.
    struct stat file, opened;

    if (stat (preset.getFullPathName().toRawUTF8(), &file) != 0 || stat (name.getFullPathName().toRawUTF8(), &opened) != 0
         || ! S_ISREG (file.st_mode) || ! S_ISREG (opened.st_mode))
        return NewName::taken;

    const auto sameFile = file.st_dev == opened.st_dev && file.st_ino == opened.st_ino;
    const auto folder = name.getParentDirectory();
    const auto entries = FolderEntries::of (folder);
    const auto listed = std::any_of (entries.begin(), entries.end(), [&] (const auto& entry) { return entry.in (folder) == name; });

    if (listed)
        return sameFile ? NewName::anotherLink : NewName::taken;

    // Not listed, the name is one the drive folds onto an entry it lists. exFAT through FUSE
    // numbers each spelling apart (and keeps what it looked up for a moment), so there what the
    // name opens is compared byte for byte, up to a preset's largest size: past it, Replace is
    // asked, and the move takes the same safe way.
    juce::MemoryBlock presetBytes, openedBytes;
    const auto sameBytes = UntrustedInput::readFileBytes (preset, maxPresetFileBytes, presetBytes)
                        && UntrustedInput::readFileBytes (name, maxPresetFileBytes, openedBytes) && presetBytes == openedBytes;

    return sameFile || sameBytes ? NewName::otherSpelling : NewName::spellingOfAnother;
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

PresetManagerLumora::Library PresetManagerLumora::listLibrary (const ShouldStop& shouldStop)
{
    Library library;
    library.folders = getPresetFolders (shouldStop);

    for (const auto& folder : library.folders)
    {
        auto files = findPresetFiles (folder, shouldStop);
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

PresetManagerLumora::PresetFile PresetManagerLumora::readPresetFile (const juce::File& file, const juce::Identifier& stateType,
                                                                     const ShouldStop& shouldStop)
{
    PresetFile read;
    juce::MemoryBlock bytes;
    read.reading = UntrustedInput::readFile (file, maxPresetFileBytes, bytes, shouldStop);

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
juce::String readPresetAuthor (const juce::File& file, const PresetManagerLumora::ShouldStop& shouldStop)
{
    juce::MemoryBlock bytes;

    if (UntrustedInput::readFile (file, PresetManagerLumora::maxPresetFileBytes, bytes, shouldStop) == UntrustedInput::FileReading::read)
        if (auto xml = UntrustedInput::parseXml (bytes.getData(), bytes.getSize()))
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

namespace
{
    using Renamed = PresetManagerLumora::Renamed;
    using Bytes = std::optional<juce::MemoryBlock>;

    /** Moves a preset to a spelling its drive folds onto an entry, with new bytes or as it is. It
        leaves its own name first, so that where the drive takes the new spelling for the preset's
        own entry the move finds that free (whatever the system still remembers of the spelling),
        and where it is another file's, that one is replaced, as asked. */
    Renamed moveThroughAside (const juce::File& preset, const juce::File& name, const Bytes& bytes)
    {
        const auto aside = AtomicFileWriter::moveAside (preset);

        if (aside == juce::File())
            return Renamed::failed;

        if ((! bytes.has_value() || PresetManagerLumora::writePresetFile (aside, *bytes).wasWritten())
             && std::rename (aside.getFullPathName().toRawUTF8(), name.getFullPathName().toRawUTF8()) == 0)
            return Renamed::toNewName;

        if (! AtomicFileWriter::moveToFreeName (aside, preset).wasWritten())
            juce::Logger::writeToLog ("A preset could not be put back under its name: " + aside.getFullPathName());

        return Renamed::failed;
    }

    /** Moves a preset as it is to a free name, only while it stays free, or over a regular file. */
    Renamed moveAsItIs (const juce::File& oldFile, const juce::File& newFile, bool replacing)
    {
        const auto moved = replacing ? PresetManagerLumora::isRegularFile (newFile)
                                           && std::rename (oldFile.getFullPathName().toRawUTF8(), newFile.getFullPathName().toRawUTF8()) == 0
                                     : AtomicFileWriter::moveToFreeName (oldFile, newFile).wasWritten();
        return moved ? Renamed::toNewName : Renamed::failed;
    }

    /** Writes a preset under its new name (replacing a target only with a complete file), and only
        then removes the old file. When the old file cannot go, the new one is taken back (a replaced
        preset restored), so a failure leaves the library as it was. Only a regular file is
        replaced: anything else of that name stays, unopened. */
    Renamed writeUnderNewName (const juce::File& oldFile, const juce::File& newFile, const juce::MemoryBlock& bytes, bool replacing)
    {
        using Mode = AtomicFileWriter::Mode;
        juce::MemoryBlock replacedPreset;

        if ((replacing && ! UntrustedInput::readFileBytes (newFile, std::numeric_limits<juce::int64>::max(), replacedPreset))
             || ! PresetManagerLumora::writePresetFile (newFile, bytes, replacing ? Mode::replace : Mode::createNew).wasWritten())
            return Renamed::failed;

        if (oldFile.deleteFile())
            return Renamed::toNewName;

        const auto rolledBack = replacing ? AtomicFileWriter::write (newFile, replacedPreset).wasWritten()
                                          : newFile.deleteFile();

        if (! rolledBack)
            juce::Logger::writeToLog ("Rename failed and could not be undone: " + newFile.getFullPathName());

        return Renamed::failed;
    }
}

PresetManagerLumora::Renamed PresetManagerLumora::renamePresetFile (const juce::File& oldFile, const juce::File& newFile,
                                                                    const std::optional<juce::MemoryBlock>& bytes, bool replaceTaken)
{
    if (! isRegularFile (oldFile))
        return Renamed::failed;

    const auto newName = newNameOf (oldFile, newFile);

    switch (newName)
    {
        case NewName::samePath:
        case NewName::anotherLink:
            // Another name of the same file only takes the new stored names: written there and then
            // removed, the old name would take the preset with it. As it is, nothing would change.
            return bytes.has_value() && writePresetFile (oldFile, *bytes).wasWritten() ? Renamed::inPlace : Renamed::failed;

        case NewName::spellingOfAnother:
            if (! replaceTaken)
                return Renamed::nameTaken;
            [[fallthrough]];

        case NewName::otherSpelling:
            return moveThroughAside (oldFile, newFile, bytes);

        case NewName::taken:
            if (! replaceTaken)
                return Renamed::nameTaken;
            [[fallthrough]];

        case NewName::free:
            break;
    }

    const auto replacing = newName == NewName::taken;
    return bytes.has_value() ? writeUnderNewName (oldFile, newFile, *bytes, replacing) : moveAsItIs (oldFile, newFile, replacing);
}

bool savePresetAsXML (juce::AudioProcessorValueTreeState& tree, const juce::File& file,
                      const juce::String& author, const juce::String& presetName)
{
    return PresetManagerLumora::writePresetFile (file, PresetManagerLumora::presetFileBytes (tree, author, presetName)).wasWritten();
}
