/*
 * Reads a host state file: the 8 bytes at the start and the last byte are skipped, the rest is
 * parsed as XML, and IComponent's Base64 text is decoded into chunk.
 */
#include "HostStateFile.h"

HostStateFile readHostState (const juce::File& file)
{
    HostStateFile state;
    juce::MemoryBlock hostChunk;

    if (file.loadFileAsData (hostChunk) && hostChunk.getSize() > 9)
        state.hostXml = juce::parseXML (juce::String::fromUTF8 ((const char*) hostChunk.getData() + 8, (int) hostChunk.getSize() - 9));

    if (state.hostXml != nullptr && (state.component = state.hostXml->getChildByName ("IComponent")) != nullptr)
        state.chunk.fromBase64Encoding (state.component->getAllSubText());

    return state;
}
