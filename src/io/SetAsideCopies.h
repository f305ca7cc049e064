#pragma once

#include <juce_core/juce_core.h>

/** The copies of a file that its reader refused, kept byte for byte beside it as
    "<name>.<date>-<time>.damaged" (a counter after the time when one second holds several), so the
    file's name is free for a new one and a person can still look at what was there. Only the
    newest few are kept. */
class SetAsideCopies
{
public:
    SetAsideCopies (const juce::File& original, int maxCopies);

    /** Moves the file to a name that no earlier copy holds, numbered after every copy of the same
        second so that the newest is always the last, then removes the copies past the newest
        maxCopies. The copy's file, or an empty File (errno tells why) when it could not be moved. */
    juce::File setAside() const;

private:
    /** The copies beside the file, newest first; files of other names (a copy the person made)
        are none of them. */
    juce::Array<juce::File> copies() const;
    juce::String stampOf (const juce::File& candidate) const;

    const juce::File original;
    const int maxCopies;
};
