#include "StateChunk.h"
#include "CorvaneAudioProcessor.h"
#include "ParameterTreeXml.h"
#include "UnitColourState.h"
#include "services/UntrustedInput.h"

namespace
{
    constexpr juce::uint32 chunkMagic = 0x21324356;

    bool isSwitchedOnText (const juce::String& text)
    {
        const auto first = text.trimStart()[0];
        return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
    }
}

/** A chunk is the magic, the text's length, the UTF-8 text and a zero byte; the text ends at that
    length, at the size handed over or at the first zero byte, whichever comes first, as JUCE reads
    it. The size is not trusted alone: JUCE 7.0.5's VST3 wrapper can be made to pass a size past its
    block by a crafted trailer, whose size field then holds a byte 0xff inside the block. So the text
    is read forward only while each byte may occur in UTF-8 text, and a byte that never can refuses
    the chunk before anything after it is touched. */
std::unique_ptr<juce::XmlElement> StateChunk::decode (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > CorvaneAudioProcessor::maxStateChunkBytes)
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

void CorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = apvts.copyState().createXml();

    if (xml == nullptr)
        return;

    xml->setAttribute ("pluginVersion", versionText);
    xml->setAttribute ("pluginVersionCode", 65537);
    xml->setAttribute ("maxOversamplingOfflineOn", maxOversamplingOfflineOn ? 1 : 0);
    ParameterTreeXml::cutLongTexts (*xml);
    copyXmlToBinary (*xml, destData);
}

void CorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = StateChunk::decode (data, sizeInBytes);

    if (xml == nullptr || ! ParameterTreeXml::apply (apvts, *xml))
        return;

    stateRestored = true;

    if (xml->hasAttribute ("maxOversamplingOfflineOn"))
        maxOversamplingOfflineOn = isSwitchedOnText (xml->getStringAttribute ("maxOversamplingOfflineOn"));

    // Prepare the unit art the editor will draw, read exactly as the editor reads it.
    sharedGuiImages->getUnitImageSet (readUnitBaseAltActive (apvts.state, analytics.getSettings()));

    resetLoudness();
    analytics.logEvent ("parameter_snapshot_project_open", true, {});
}

//==============================================================================
void CorvaneAudioProcessor::storeABSlot (ABSlot& slot)
{
    slot.values.clear();

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->paramID != ParameterIDs::matchGainButton)
                slot.values[ranged->paramID] = ranged->getValue();

    slot.valid = true;
}

void CorvaneAudioProcessor::recallABSlot (const ABSlot& slot)
{
    if (! slot.valid)
        return;

    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto stored = slot.values.find (ranged->paramID);

            if (ranged->paramID != ParameterIDs::matchGainButton && stored != slot.values.end())
                ranged->setValueNotifyingHost (stored->second);
        }
    }
}

void CorvaneAudioProcessor::switchABSlot (int slot)
{
    const int current = abCurrentSlot;

    if (slot == current || (slot != 0 && slot != 1))
        return;

    storeABSlot (abSlots[current]);
    recallABSlot (abSlots[slot]);
    abCurrentSlot = (juce::uint8) slot;
}

void CorvaneAudioProcessor::copyToOtherABSlot()
{
    storeABSlot (abSlots[1 - abCurrentSlot]);
}
