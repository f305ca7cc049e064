#pragma once

#include <juce_core/juce_core.h>

/** What a preset name or creator may be. */
namespace PresetNameRules
{
    /** True when the text holds an entry of the word list as a whole word: letter case is
        ignored, and an entry counts only where neither neighbour is an ASCII letter, digit or
        underscore (other characters, including non-ASCII ones, and the ends of the text set it off). */
    bool containsProhibitedWord (const juce::String& text);

    /** The first rule a name breaks before it can become a file name as it is. */
    enum class FileNameProblem
    {
        none,
        empty,
        tooLong,            // more than maxNameLength characters
        fileNameTooLong,    // name + ".xml" over maxFileNameBytes bytes of UTF-8
        parentFolder,       // ".."
        pathSeparator,      // "/", "\" or ":"
        leadingTilde,       // "~" at the start (the home folder)
        controlCharacter,   // tab, line break and the like
        unstorableCharacter, // one XML 1.0 forbids that is no control character (U+FFFE, U+FFFF)
        dotOrBlankAtEnds,   // a leading or trailing dot or blank
        reservedName        // a Windows device name ("CON", "LPT1", ...)
    };

    FileNameProblem fileNameProblem (const juce::String& name);

    /** True when the name breaks none of the rules above. */
    bool isUsableAsFileName (const juce::String& name);

    /** The folder's file for the preset name (name + ".xml"), or a default File when the name is
        not usable or the file would not sit directly inside the folder. */
    juce::File presetFileIn (const juce::File& folder, const juce::String& name);

    constexpr int maxNameLength = 128;

    /** What the file systems we run on hold in one file name, counted in bytes of UTF-8. */
    constexpr int maxFileNameBytes = 255;
}

/** The word filter under the name the rest of the program uses. */
inline bool containsProhibitedWord (const juce::String& text)
{
    return PresetNameRules::containsProhibitedWord (text);
}
