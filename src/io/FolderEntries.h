#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The entries of one folder, read from the folder itself: the one listing of folders in the
    plug-in (OpenedFolder::entries lists a folder already opened). A name whose bytes are no UTF-8
    is left out, as no juce::File can name it and JUCE 7 makes texts of such names in a way that
    writes past their end. */
class FolderEntries
{
public:
    enum class Kind { file, folder, link, other };   // a link as itself, not followed

    struct Entry
    {
        juce::String name;
        Kind kind;

        /** The entry's path in the folder it was listed in (childOf). */
        juce::File in (const juce::File& folder) const   { return childOf (folder, name); }
    };

    /** Every entry but "." and ".."; empty when the folder cannot be read. */
    static std::vector<Entry> of (const juce::File& folder);

    /** A listed name's path in its folder, whatever the name's first character: JUCE's
        getChildFile takes a name beginning with "~" for a home folder. */
    static juce::File childOf (const juce::File& folder, const juce::String& name);
};
