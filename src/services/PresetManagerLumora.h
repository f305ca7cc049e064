#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class CorvaneAudioProcessor;

/** The factory and user preset library: folders, listing, ordering and loading. Stateless: every
    call reads the disk anew, on the message thread. */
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

    /** Whether two names reach one file: the same path, or one file (device and inode) under both
        names as they stand, links not followed. A file system that ignores letter case gives "abc"
        and "ABC" one file (and, where it numbers each spelling apart, lists only one of them in
        the folder); so do two hard links anywhere. */
    static bool isSameFile (const juce::File& a, const juce::File& b);

    /** Loads a preset into the tree, keeping the excluded parameters and "unitBaseAltActive".
        False, changing nothing, when the file is no readable preset of this plug-in. */
    static bool loadPreset (juce::AudioProcessorValueTreeState& tree, const juce::File& file);

    /** loadPreset, then the loudness measurements are reset (also when nothing loaded); its result. */
    static bool loadPresetAndResetLoudness (juce::AudioProcessorValueTreeState& tree, const juce::File& file,
                                            CorvaneAudioProcessor& processor);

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

/** Writes the tree as a preset file. The old file is replaced only once the new one is complete;
    false when it could not be written (the old file then stays as it was). */
bool savePresetAsXML (juce::AudioProcessorValueTreeState& tree, const juce::File& file,
                      const juce::String& author, const juce::String& presetName);
