#include "StateChunk.h"
#include "ParameterTreeXml.h"
#include "io/UntrustedInput.h"

namespace
{
    constexpr juce::uint32 chunkMagic = 0x21324356;
}

/** A chunk is the magic, the text's length, the UTF-8 text and a zero byte; the text ends at that
    length, at the size handed over or at the first zero byte, whichever comes first, as JUCE reads
    it. The size is not trusted alone: JUCE 7.0.5's VST3 wrapper can be made to pass a size past its
    block by a crafted trailer, whose size field then holds a byte 0xff inside the block. So the text
    is read forward only while each byte may occur in UTF-8 text, and a byte that never can refuses
    the chunk before anything after it is touched. */
std::unique_ptr<juce::XmlElement> StateChunk::decode (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > maxBytes)
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != chunkMagic)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    const auto* text = bytes + 8;
    const auto limit = juce::jmin (length, sizeInBytes - 8);
    auto end = 0;

    for (; end < limit && text[end] != 0; ++end)
        if (const auto byte = text[end]; byte == 0xc0 || byte == 0xc1 || byte >= 0xf5)
            return {};

    return UntrustedInput::parseXml (text, (size_t) end);
}

void StateChunk::encode (juce::XmlElement& xml, juce::MemoryBlock& destData)
{
    ParameterTreeXml::keepTexts (xml);
    juce::AudioProcessor::copyXmlToBinary (xml, destData);
}
