#pragma once

#include <juce_core/juce_core.h>

/** The plug-in's state chunk as a host hands it back. */
namespace StateChunk
{
    /** The largest chunk that is read. */
    constexpr int maxBytes = 1 << 20;

    /** The XML tree of a chunk written by getStateInformation, read through UntrustedInput; null
        for anything else. sizeInBytes is what the host claims and is never trusted alone. */
    std::unique_ptr<juce::XmlElement> decode (const void* data, int sizeInBytes);

    /** The chunk of a state's XML as getStateInformation hands it to the host (JUCE's binary form
        of XML), every root text first made as it will load (ParameterTreeXml::keepTexts). */
    void encode (juce::XmlElement& xml, juce::MemoryBlock& destData);
}
