#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** A state file the host tool wrote: the plug-in's own chunk inside it, Base64 in the host's XML. */
struct HostStateFile
{
    std::unique_ptr<juce::XmlElement> hostXml;
    juce::XmlElement* component = nullptr;
    juce::MemoryBlock chunk;
};

HostStateFile readHostState (const juce::File& file);
