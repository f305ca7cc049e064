#pragma once

#include <juce_core/juce_core.h>

/** What a preset name or creator may be. */
namespace PresetNameRules
{
    /** True when the text holds an entry of the word list as a whole word: letter case is
        ignored, and an entry counts only where neither neighbour is an ASCII letter, digit or
        underscore (other characters, including non-ASCII ones, and the ends of the text set it off). */
    bool containsProhibitedWord (const juce::String& text);

    /** True when the name can become a file name as it is: no path separator ("/", "\", ":"),
        no "..", no leading "~", no control character, no leading or trailing dot or blank, no
        Windows device name, and at most 128 characters. */
    bool isUsableAsFileName (const juce::String& name);

    /** The folder's file for the preset name (name + ".xml"), or a default File when the name is
        not usable or the file would not sit directly inside the folder. */
    juce::File presetFileIn (const juce::File& folder, const juce::String& name);

    constexpr int maxNameLength = 128;
}

/** The word filter under the name the rest of the program uses. */
inline bool containsProhibitedWord (const juce::String& text)
{
    return PresetNameRules::containsProhibitedWord (text);
}
