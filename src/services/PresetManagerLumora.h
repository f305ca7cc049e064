#pragma once

#include "io/OpenedFolder.h"
#include "io/UntrustedInput.h"
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>

class CorvaneAudioProcessor;

/** The factory and user preset library: folders, listing, ordering, reading and loading. Stateless:
    every call that takes no parsed preset reads the disk anew, so it belongs off the message thread. */
class PresetManagerLumora
{
public:
    /** Asked by long reads before each file operation: true once their answer is no longer
        wanted, so that they stop and give what they have. */
    using ShouldStop = std::function<bool()>;

    static juce::File getFactoryPresetsFolder();
    static juce::File getUserPresetsFolder();

    /** Factory categories (a "Vantrel Cut" folder gives its subfolders instead of itself) and the
        user folder (opened by the caller) when it exists, sorted stably by name, letter case ignored. */
    static juce::Array<juce::File> getPresetFolders (const OpenedFolder& user, const ShouldStop& shouldStop = {});

    /** The folder's "*.xml" files (extension in any case), not recursive, unsorted. Temporaries
        that writers of ended processes left there are removed on the way. */
    static juce::Array<juce::File> findPresetFiles (const juce::File& folder, const ShouldStop& shouldStop = {});

    /** Sorts stably by name without extension, letter case ignored; in a "Curated" folder "Fresh
        Start" comes first. */
    static void sortPresetFiles (juce::Array<juce::File>& files, const juce::File& folder);

    /** Every category (getPresetFolders) with its presets in the browser's order. */
    struct Library
    {
        juce::Array<juce::File> folders;
        std::vector<juce::Array<juce::File>> presets;   // of each folder

        /** Every preset, category by category. */
        juce::Array<juce::File> allPresets() const;

        /** The folder and row of allPresets' index; { -1, -1 } for none. */
        std::pair<int, int> positionOf (int index) const;
    };

    static Library listLibrary (const ShouldStop& shouldStop = {});

    /** Where the current preset is in a list: the one at its stored path, else the first of its
        name; -1 when absent. */
    static int indexOfPreset (const juce::Array<juce::File>& files, const juce::String& path, const juce::String& name);

    /** A digest of a preset file's bytes (BLAKE2b, 256 bits). */
    using Digest = std::array<unsigned char, 32>;

    static Digest digestOf (const juce::MemoryBlock& bytes);

    /** The digest the state keeps of the bytes the preset in effect was loaded from or last written
        as ("presetFileDigest", 64 lower-case hex digits, beside "presetFullPath"); none when the
        state keeps none or something else. A rename writes the knobs only into that file while it
        still holds those bytes. */
    static std::optional<Digest> presetFileDigest (const juce::ValueTree& state);

    /** Makes the file the preset in effect: its path, and the digest of its bytes as loaded or written. */
    static void setPresetInEffect (juce::ValueTree& state, const juce::File& file, const Digest& digest);

    /** A preset file, read and parsed off the message thread, to be loaded on it. */
    struct PresetFile
    {
        UntrustedInput::FileReading reading = UntrustedInput::FileReading::missing;
        std::unique_ptr<juce::XmlElement> preset;    // null unless the file is a preset for a tree of that type
        Digest digest {};                            // of the bytes read

        juce::String author() const   { return preset != nullptr ? preset->getStringAttribute ("Author") : juce::String(); }
    };

    static PresetFile readPresetFile (const juce::File& file, const juce::Identifier& stateType, const ShouldStop& shouldStop = {});

    /** Loads a read preset into the tree, keeping the excluded parameters and "unitBaseAltActive",
        and makes its file the preset in effect; false, changing nothing, when it is no preset of
        the tree's type. */
    static bool loadPreset (juce::AudioProcessorValueTreeState& tree, const PresetFile& read, const juce::File& file);

    /** loadPreset of a read preset file, then the loudness measurements are reset (also when
        nothing loaded); its result. */
    static bool loadPresetAndResetLoudness (juce::AudioProcessorValueTreeState& tree, const PresetFile& read,
                                            const juce::File& file, CorvaneAudioProcessor& processor);

    /** The bytes of a preset file holding the tree's state, named and credited (the tree is read). */
    static juce::MemoryBlock presetFileBytes (juce::AudioProcessorValueTreeState& tree, const juce::String& author,
                                              const juce::String& presetName);

    enum class Saved
    {
        written,
        nameTaken,   // something bears the name and replacing it was not asked for (or it took the name meanwhile)
        noFolder,    // the folder is missing (or a file stands in its way): it has to be made first
        failed
    };

    /** Saves a preset file in its folder, as Save does: a new name only while nothing bears it,
        or, with replaceTaken, over a regular file only, by a complete new file (a failure keeps
        the old one as it was). The folder is opened once, and only the file is asked about. */
    static Saved savePreset (const juce::File& file, const juce::MemoryBlock& bytes, bool replaceTaken);


    enum class Renamed
    {
        toNewName,     // the new bytes are under the new name
        inPlace,       // the new name opens the preset's own file, which took the new bytes under its old name
        movedAsItIs,   // the file is under the new name with the bytes it held
        nameTaken,     // something else bears the new name and replacing it was not asked for
        failed
    };

    /** A preset file as a Rename finds it when pressed: its folder, opened once for the whole
        action (the question to replace a name and its answer too), what the name leads to, and
        what it held, read whole. */
    struct FoundPreset
    {
        OpenedFolder folder;
        juce::String name;
        OpenedFolder::Look look;
        std::optional<Digest> digest;   // of its bytes, when read
        juce::String author;
    };

    static FoundPreset findPreset (const juce::File& file, const ShouldStop& shouldStop = {});

    /** Deletes a preset file found before, a regular file (a link goes as itself), only while it
        is still the file found: a save over it since then stays. */
    static bool deletePreset (const FoundPreset& preset);

    /** Renames a preset found before to a name in its folder, asking the drive only about the new
        name and the rename's steps. The new bytes are written only where the file held the bytes
        of inEffect when found (the state's digest, given for the preset in effect alone); else it
        moves as it is, and onto its own name, which changes nothing, fails. The old entry is set
        aside first, only while still the file found (else the rename fails, and what is there
        stays); the new file, or the entry, then moves onto a free name only while free, over
        another regular file only with replaceTaken. A new name that opens the preset's own entry
        (a link, a spelling the drive folds) asks nothing and removes nothing. Where the old entry
        cannot go once the new file is in, it is listed again and oldKept set. */
    static Renamed renamePresetFile (const FoundPreset& preset, const juce::String& newName, const juce::MemoryBlock& newBytes,
                                     const std::optional<Digest>& inEffect, bool replaceTaken, bool* oldKept = nullptr);

    /** Removes "unitBaseAltActive", "presetFullPath" and "presetFileDigest": they belong to the
        running instance. */
    static void removeSessionAttributes (juce::XmlElement& root);

    /** Removes the excluded parameters' PARAM elements at any depth. */
    static void removeExcludedParameters (juce::XmlElement& element);

    /** Where the factory library (common application data) and the user library (documents) are
        looked for; empty files mean JUCE's folders. Lets tests use folders of their own. */
    static void setRootFolders (const juce::File& commonApplicationData, const juce::File& userDocuments);

    /** The largest preset file that is read. */
    static constexpr juce::int64 maxPresetFileBytes = 1 << 20;
};

/** The root attribute "Author" of a preset file, an entry of a folder opened once for several:
    empty when it cannot be read (or shouldStop turned true before it was), none when nothing bears
    the name. */
std::optional<juce::String> readPresetAuthor (const OpenedFolder& folder, const juce::String& name,
                                              const PresetManagerLumora::ShouldStop& shouldStop = {});
