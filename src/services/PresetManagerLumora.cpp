#include "PresetManagerLumora.h"
#include "UserFolders.h"
#include "io/EntryStatus.h"
#include "io/OpenedFolder.h"
#include "io/UntrustedInput.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ParameterTreeXml.h"

#include <sodium.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace
{
    const juce::Identifier presetFullPathId ("presetFullPath"), presetFileDigestId ("presetFileDigest");

    struct RootFolders
    {
        juce::File commonApplicationData, userDocuments;
    };

    /** Set on the message thread, read on the preset file thread too. Never destroyed: work the
        plug-in's end stopped waiting for may still run while the process ends. */
    struct SharedRootFolders
    {
        juce::CriticalSection lock;
        RootFolders roots;
    };

    SharedRootFolders& sharedRootFolders()
    {
        static auto* const shared = new SharedRootFolders();
        return *shared;
    }

    RootFolders rootFolders()
    {
        const juce::ScopedLock lock (sharedRootFolders().lock);
        return sharedRootFolders().roots;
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
        closely; of files, only regular ones are taken. The work nobody will finish is tidied only
        in the folder the plug-in writes. */
    juce::Array<juce::File> entriesOf (const OpenedFolder& opened, bool subfolders, const PresetManagerLumora::ShouldStop& shouldStop,
                                       bool isWritten = false)
    {
        using Listed = OpenedFolder::Listed;
        using Kind = OpenedFolder::Kind;
        juce::Array<juce::File> entries;

        if (shouldStop && shouldStop())
            return entries;

        auto listed = opened.entries();

        if (isWritten)
            opened.tidyAbandonedWork (listed);

        for (const auto& entry : listed)
        {
            if (entry.kind == Listed::link && shouldStop && shouldStop())
                break;

            if (entry.kind == (subfolders ? Listed::folder : Listed::file)
                 || (entry.kind == Listed::link && opened.look (entry.name).kind == (subfolders ? Kind::folder : Kind::regularFile)))
                entries.add (opened.fileOf (entry.name));
        }

        return entries;
    }

    /** Subfolders in name order, as Windows lists them; other systems list in no fixed order. */
    juce::Array<juce::File> subfoldersOf (const juce::File& folder, const PresetManagerLumora::ShouldStop& shouldStop)
    {
        auto folders = entriesOf (OpenedFolder (folder), true, shouldStop);
        std::sort (folders.begin(), folders.end(), fileNameIsBefore);
        return folders;
    }

    /** The folder's "*.xml" files, the extension matched in any letter case on every system. */
    juce::Array<juce::File> presetFilesIn (const OpenedFolder& folder, const PresetManagerLumora::ShouldStop& shouldStop, bool isWritten = false)
    {
        juce::Array<juce::File> presets;

        for (auto& file : entriesOf (folder, false, shouldStop, isWritten))
            if (file.getFileName().endsWithIgnoreCase (".xml"))
                presets.add (file);

        return presets;
    }
}

void PresetManagerLumora::setRootFolders (const juce::File& commonApplicationData, const juce::File& userDocuments)
{
    const juce::ScopedLock lock (sharedRootFolders().lock);
    sharedRootFolders().roots = { commonApplicationData, userDocuments };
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

juce::Array<juce::File> PresetManagerLumora::getPresetFolders (const OpenedFolder& user, const ShouldStop& shouldStop)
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

    // Opened, it is there; one that cannot be opened is looked for only then.
    if (user.isOpen() || user.getFolder().exists())
        folders.add (user.getFolder());

    std::stable_sort (folders.begin(), folders.end(), fileNameIsBefore);

    return folders;
}

juce::Array<juce::File> PresetManagerLumora::findPresetFiles (const juce::File& folder, const ShouldStop& shouldStop)
{
    return presetFilesIn (OpenedFolder (folder), shouldStop);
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

    const auto isFreshStart = [] (const juce::File& file) { return file.getFileNameWithoutExtension().equalsIgnoreCase ("Fresh Start"); };

    if (folder.getFileName().equalsIgnoreCase ("Curated"))
        if (const auto fresh = std::find_if (files.begin(), files.end(), isFreshStart); fresh != files.end())
            files.move ((int) (fresh - files.begin()), 0);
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
    // The user folder is opened once: to find it there, then to list it.
    Library library;
    const OpenedFolder user (getUserPresetsFolder());
    library.folders = getPresetFolders (user, shouldStop);

    for (const auto& folder : library.folders)
    {
        auto files = user.isOpen() && folder == user.getFolder() ? presetFilesIn (user, shouldStop, true) : findPresetFiles (folder, shouldStop);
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
    {
        read.digest = digestOf (bytes);

        if (auto xml = UntrustedInput::parseXml (bytes.getData(), bytes.getSize()); xml != nullptr && xml->getTagName().equalsIgnoreCase (stateType.toString()))
            read.preset = std::move (xml);
    }

    return read;
}

PresetManagerLumora::Digest PresetManagerLumora::digestOf (const juce::MemoryBlock& bytes)
{
    Digest digest;
    crypto_generichash (digest.data(), digest.size(), static_cast<const unsigned char*> (bytes.getData()), bytes.getSize(), nullptr, 0);
    return digest;
}

std::optional<PresetManagerLumora::Digest> PresetManagerLumora::presetFileDigest (const juce::ValueTree& state)
{
    // The project's text: anything but 64 hex digits is no digest.
    const auto text = state.getProperty (presetFileDigestId).toString();
    Digest digest;

    if (text.length() != 2 * (int) digest.size() || ! text.containsOnly ("0123456789abcdef")
         || sodium_hex2bin (digest.data(), digest.size(), text.toRawUTF8(), (size_t) text.length(), nullptr, nullptr, nullptr) != 0)
        return std::nullopt;

    return digest;
}

void PresetManagerLumora::setPresetInEffect (juce::ValueTree& state, const juce::File& file, const Digest& digest)
{
    state.setProperty (presetFullPathId, file.getFullPathName(), nullptr);
    state.setProperty (presetFileDigestId, juce::String::toHexString (digest.data(), (int) digest.size(), 0), nullptr);
}

bool PresetManagerLumora::loadPreset (juce::AudioProcessorValueTreeState& tree, const PresetFile& read, const juce::File& file)
{
    if (read.preset == nullptr || ! read.preset->getTagName().equalsIgnoreCase (tree.state.getType().toString()))
        return false;

    juce::XmlElement xml (*read.preset);
    const auto author = ParameterTreeXml::keptText (xml.getStringAttribute ("Author"));
    const auto unitBaseAltActive = tree.state.getProperty ("unitBaseAltActive", false);

    // Taken out before the tree sees the file, so these parameters never move, not even for a block.
    removeExcludedParameters (xml);

    if (! ParameterTreeXml::apply (tree, xml))
        return false;

    tree.state.setProperty ("unitBaseAltActive", unitBaseAltActive, nullptr);
    tree.state.setProperty ("Author", author, nullptr);
    setPresetInEffect (tree.state, file, read.digest);
    return true;
}

bool PresetManagerLumora::loadPresetAndResetLoudness (juce::AudioProcessorValueTreeState& tree, const PresetFile& read,
                                                      const juce::File& file, CorvaneAudioProcessor& processor)
{
    const auto loaded = loadPreset (tree, read, file);
    processor.resetLoudness();
    return loaded;
}

void PresetManagerLumora::removeSessionAttributes (juce::XmlElement& root)
{
    root.removeAttribute ("unitBaseAltActive");
    root.removeAttribute (presetFullPathId);
    root.removeAttribute (presetFileDigestId);
}

void PresetManagerLumora::removeExcludedParameters (juce::XmlElement& element)
{
    for (int i = element.getNumChildElements(); --i >= 0;)
    {
        auto* child = element.getChildElement (i);

        if (child->getTagName().equalsIgnoreCase ("PARAM") && ParameterIDs::excludedFromPresets().contains (child->getStringAttribute ("id")))
            element.removeChildElement (child, true);
        else
            removeExcludedParameters (*child);
    }
}

//==============================================================================
namespace
{
    juce::String authorIn (UntrustedInput::FileReading reading, const juce::MemoryBlock& bytes)
    {
        if (reading == UntrustedInput::FileReading::read)
            if (auto xml = UntrustedInput::parseXml (bytes.getData(), bytes.getSize()))
                return xml->getStringAttribute ("Author");

        return {};
    }
}

std::optional<juce::String> readPresetAuthor (const OpenedFolder& folder, const juce::String& name, const PresetManagerLumora::ShouldStop& shouldStop)
{
    juce::MemoryBlock bytes;
    const auto reading = folder.read (name, PresetManagerLumora::maxPresetFileBytes, bytes, shouldStop);
    return reading == UntrustedInput::FileReading::missing ? std::nullopt : std::optional (authorIn (reading, bytes));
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

PresetManagerLumora::Saved PresetManagerLumora::savePreset (const juce::File& file, const juce::MemoryBlock& bytes, bool replaceTaken)
{
    using Kind = OpenedFolder::Kind;
    using Mode = OpenedFolder::Mode;
    using Outcome = OpenedFolder::Outcome;
    const OpenedFolder folder (file.getParentDirectory());

    // Made only where missing (or a file stands in the way): one that answers an I/O error is there.
    if (! folder.isOpen())
        return errno == ENOENT || errno == ENOTDIR ? Saved::noFolder : Saved::failed;

    // Asked before the write is tried, so that a folder that refuses writes still asks Replace.
    // Only a regular file is replaced: anything else of that name stays, unopened. A name that
    // could not be looked at is no taken name.
    const auto kind = folder.look (file.getFileName()).kind;

    if (kind == Kind::unknown || bytes.isEmpty())
        return Saved::failed;

    if (kind != Kind::none && ! replaceTaken)
        return Saved::nameTaken;

    if (kind != Kind::none && kind != Kind::regularFile)
        return Saved::failed;

    // In place also where its temporary, linked there, could not go: that stays hidden, not the preset.
    const auto written = folder.write (file.getFileName(), bytes, replaceTaken ? Mode::replace : Mode::createNew);
    return written.isInPlace() ? Saved::written : written.outcome == Outcome::targetExists ? Saved::nameTaken : Saved::failed;
}

bool PresetManagerLumora::deletePreset (const FoundPreset& preset)
{
    return preset.look.kind == OpenedFolder::Kind::regularFile
        && preset.folder.removeIfUnchanged (preset.name, preset.look).wasWritten();
}

PresetManagerLumora::FoundPreset PresetManagerLumora::findPreset (const juce::File& file, const ShouldStop& shouldStop)
{
    FoundPreset found { OpenedFolder (file.getParentDirectory()), file.getFileName(), {}, {}, {} };
    juce::MemoryBlock bytes;
    const auto reading = found.folder.read (found.name, maxPresetFileBytes, bytes, shouldStop, &found.look);

    if (reading == UntrustedInput::FileReading::read)
    {
        found.digest = digestOf (bytes);
        found.author = authorIn (reading, bytes);
    }
    else if (found.look.kind == OpenedFolder::Kind::unknown)
    {
        found.look = found.folder.look (found.name);
    }

    return found;
}

PresetManagerLumora::Renamed PresetManagerLumora::renamePresetFile (const FoundPreset& preset, const juce::String& newName,
                                                                    const juce::MemoryBlock& newBytes,
                                                                    const std::optional<Digest>& inEffect, bool replaceTaken, bool* oldKept)
{
    using Kind = OpenedFolder::Kind;
    using Mode = OpenedFolder::Mode;
    using Outcome = OpenedFolder::Outcome;
    const auto& folder = preset.folder;
    const auto& oldName = preset.name;
    const auto& was = preset.look;

    if (! folder.isOpen() || was.kind != Kind::regularFile)
        return Renamed::failed;

    // The knobs go only into the preset in effect, and only while it holds the bytes they were
    // loaded from or last written as; any other file moves with the bytes it holds.
    const auto writesNewBytes = inEffect.has_value() && ! newBytes.isEmpty() && preset.digest == inEffect;

    // Every way goes through the old entry set aside while it is still the file the press found,
    // so a save or a rename by anyone else since then stays: what moves in takes a free name, or
    // the name of another preset the person said to replace.
    const auto move = [&] (const juce::String& to, Mode mode, Renamed written, Renamed taken)
    {
        const auto moved = folder.moveUnchanged (oldName, was, to, mode, writesNewBytes ? &newBytes : nullptr);

        if (oldKept != nullptr)
            *oldKept = moved.outcome == Outcome::sourceKept;

        return moved.isInPlace() ? (writesNewBytes ? written : Renamed::movedAsItIs) : moved.outcome == Outcome::targetExists ? taken : Renamed::failed;
    };

    // What the new name is, as the drive answers: the preset's own entry is the same file (a link,
    // a spelling the kernel's drivers fold, the name itself) or, on a drive that numbers each
    // spelling apart, one it opens by either spelling, whatever that holds now.
    enum class NewName { free, sameFile, ownEntry, anotherPreset, noPreset, unknown };
    const auto target = oldName == newName ? was : folder.look (newName);
    const auto newNameIs = target.kind == Kind::unknown ? NewName::unknown
                         : target.kind == Kind::none ? NewName::free
                         : target.file.st_dev == was.file.st_dev && target.file.st_ino == was.file.st_ino ? NewName::sameFile
                         : folder.areOneEntry (oldName, folder.look (oldName), newName, target) ? NewName::ownEntry
                         : target.kind == Kind::regularFile ? NewName::anotherPreset : NewName::noPreset;

    switch (newNameIs)
    {
        case NewName::free:            return move (newName, Mode::createNew, Renamed::toNewName, Renamed::nameTaken);
        // The drive holds one entry for both spellings, set aside by then: a cache may still hold
        // the name for it.
        case NewName::ownEntry:        return move (newName, Mode::replace, Renamed::toNewName, Renamed::failed);
        // Written under the name the drive lists it by; as it is, nothing would change.
        case NewName::sameFile:        return writesNewBytes ? move (oldName, Mode::createNew, Renamed::inPlace, Renamed::failed) : Renamed::failed;
        case NewName::anotherPreset:   return replaceTaken ? move (newName, Mode::replace, Renamed::toNewName, Renamed::failed) : Renamed::nameTaken;
        case NewName::noPreset:        return replaceTaken ? Renamed::failed : Renamed::nameTaken;
        case NewName::unknown:         break;
    }

    return Renamed::failed;
}
