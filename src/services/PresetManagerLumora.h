#pragma once

#include "io/AtomicFileWriter.h"
#include "io/UntrustedInput.h"
#include <juce_audio_processors/juce_audio_processors.h>

class CorvaneAudioProcessor;

/** The factory and user preset library: folders, listing, ordering, reading and loading. Stateless:
    every call that takes no parsed preset reads the disk anew, so it belongs off the message thread. */
class PresetManagerLumora
{
public:
    /** Parameters that preset files neither hold nor change: "threshold", "output",
        "matchGainButton", "oneToOneButton" (exact IDs). */
    static const juce::StringArray& excludedParameterIDs();

    static juce::File getFactoryPresetsFolder();
    static juce::File getUserPresetsFolder();

    /** Factory categories (a "Vantrel Cut" folder gives its subfolders instead of itself) and the
        user folder when it exists, sorted stably by name, letter case ignored. */
    static juce::Array<juce::File> getPresetFolders();

    /** The folder's "*.xml" files (extension in any case), not recursive, unsorted. */
    static juce::Array<juce::File> findPresetFiles (const juce::File& folder);

    /** Sorts stably by name without extension, letter case ignored; in a "Curated" folder "Fresh
        Start" comes first. */
    static void sortPresetFiles (juce::Array<juce::File>& files, const juce::File& folder);

    /** Whether two names reach one preset, so that renaming one to the other may only change the
        stored names: the same path, or one regular file (device and inode, symbolic links followed
        as the writer follows them) under both names, such as two hard links or a link to the
        preset. A file system that ignores letter case (in any script) gives "été" and "ÉTÉ" one
        file, and where it numbers each spelling apart, lists only one of them in the folder.
        A name that is no regular file (a dangling link, a folder, a pipe) is never the preset. */
    static bool isSameFile (const juce::File& a, const juce::File& b);

    /** Whether the file is a regular file (symbolic links followed): nothing else is a preset, as
        a pipe or device named "*.xml" would hold whoever opened it. */
    static bool isRegularFile (const juce::File& file);

    /** Whether anything at all bears the file's name, a dangling link included. */
    static bool nameIsTaken (const juce::File& file);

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

    static Library listLibrary();

    /** Where the current preset is in a list: the one at its stored path, else the first of its
        name; -1 when absent. */
    static int indexOfPreset (const juce::Array<juce::File>& files, const juce::String& path, const juce::String& name);

    /** A preset file, read and parsed off the message thread, to be loaded on it. */
    struct PresetFile
    {
        UntrustedInput::FileReading reading = UntrustedInput::FileReading::missing;
        std::unique_ptr<juce::XmlElement> preset;    // null unless the file is a preset for a tree of that type

        juce::String author() const   { return preset != nullptr ? preset->getStringAttribute ("Author") : juce::String(); }
    };

    static PresetFile readPresetFile (const juce::File& file, const juce::Identifier& stateType);

    /** Loads a read preset into the tree, keeping the excluded parameters and "unitBaseAltActive";
        false, changing nothing, when it is no preset of the tree's type. */
    static bool loadPreset (juce::AudioProcessorValueTreeState& tree, const juce::XmlElement& preset, const juce::File& file);

    /** readPresetFile, then loadPreset. */
    static bool loadPreset (juce::AudioProcessorValueTreeState& tree, const juce::File& file);

    /** loadPreset of a read preset file, then the loudness measurements are reset (also when
        nothing loaded); its result. */
    static bool loadPresetAndResetLoudness (juce::AudioProcessorValueTreeState& tree, const PresetFile& read,
                                            const juce::File& file, CorvaneAudioProcessor& processor);

    /** The bytes of a preset file holding the tree's state, named and credited (the tree is read). */
    static juce::MemoryBlock presetFileBytes (juce::AudioProcessorValueTreeState& tree, const juce::String& author,
                                              const juce::String& presetName);

    /** Writes a preset file's bytes through the one file writer: replacing an old file only with a
        complete new one (a failure keeps it as it was), or creating a new name only where it is
        still free (targetExists where anything has taken it meanwhile). */
    static AtomicFileWriter::Result writePresetFile (const juce::File& file, const juce::MemoryBlock& bytes,
                                                     AtomicFileWriter::Mode mode = AtomicFileWriter::Mode::replace);

    /** Writes the bytes under the new name (replacing a regular file there, never anything else;
        a free name only while it stays free), then removes the old file; when that fails the new
        name is restored as it was. A new name of the same file (isSameFile) is only written. */
    static bool renamePresetFile (const juce::File& oldFile, const juce::File& newFile, const juce::MemoryBlock& bytes);

    /** Moves a preset file to a new name as it is, its bytes unchanged (a preset this instance
        could not read): to a free name only while it stays free, over a regular file only. False
        when the new name reaches the same file, as nothing would change. */
    static bool movePresetFile (const juce::File& oldFile, const juce::File& newFile);

    /** Removes "unitBaseAltActive" and "presetFullPath": they belong to the running instance. */
    static void removeSessionAttributes (juce::XmlElement& root);

    /** Removes the excluded parameters' PARAM elements at any depth. */
    static void removeExcludedParameters (juce::XmlElement& element);

    /** Where the factory library (common application data) and the user library (documents) are
        looked for; empty files mean JUCE's folders. Lets tests use folders of their own. */
    static void setRootFolders (const juce::File& commonApplicationData, const juce::File& userDocuments);

    /** The largest preset file that is read. */
    static constexpr juce::int64 maxPresetFileBytes = 1 << 20;
};

/** The root attribute "Author" of a preset file, or empty when it cannot be read. */
juce::String readPresetAuthor (const juce::File& file);

/** Writes the tree as a preset file: presetFileBytes, then writePresetFile. */
bool savePresetAsXML (juce::AudioProcessorValueTreeState& tree, const juce::File& file,
                      const juce::String& author, const juce::String& presetName);
