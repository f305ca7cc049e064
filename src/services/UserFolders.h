#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Where the plug-in keeps the user's files: settings, the usage events file, user presets.

    JUCE resolves "~" and the user's folders from HOME alone, and an empty HOME turns them into
    folders at the filesystem's root. Here a HOME that is empty, unset or no absolute path gives
    way to the home folder the password database holds for this user, and without one there is
    no folder at all (an empty File): the caller then writes nothing. */
namespace UserFolders
{
    /** The user's home folder, or an empty File when there is none. */
    juce::File home();

    /** juce::File::getSpecialLocation, with the user's home, documents and application data
        folders taken from home() when HOME does not name one (the standard names beneath it);
        empty when there is no home. Other locations are JUCE's. */
    juce::File specialLocation (juce::File::SpecialLocationType);

    /** The file of a settings store's options (PropertiesFile::Options::getDefaultFile), its "~"
        resolved through home(); empty for a per-user file when there is no home. */
    juce::File settingsFile (const juce::PropertiesFile::Options&);
}
