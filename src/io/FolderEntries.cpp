#include "FolderEntries.h"
#include "OpenedFolder.h"

std::vector<FolderEntries::Entry> FolderEntries::of (const juce::File& folder)
{
    return OpenedFolder (folder).entries();
}

juce::File FolderEntries::childOf (const juce::File& folder, const juce::String& name)
{
    // A leading "./" makes any name relative; JUCE drops it again.
    return folder.getChildFile ("./" + name);
}
