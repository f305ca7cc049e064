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

/** The XML text of a chunk: magic, a positive length, then that many bytes (or what is there),
    ending at the first zero byte. A wrapper may hand a size past its buffer, so the text is
    read byte by byte up to that zero and never copied beyond it. */
std::unique_ptr<juce::XmlElement> StateChunk::decode (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || sizeInBytes > CorvaneAudioProcessor::maxStateChunkBytes)
        return {};

    const auto* bytes = static_cast<const char*> (data);

    if (juce::ByteOrder::littleEndianInt (bytes) != chunkMagic)
        return {};

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    if (length <= 0)
        return {};

    const auto* text = bytes + 8;
    const auto limit = (size_t) juce::jmin (length, sizeInBytes - 8);
    const auto* end = static_cast<const char*> (std::memchr (text, 0, limit));
    return UntrustedInput::parseXml (juce::String::fromUTF8 (text, (int) (end != nullptr ? end - text : (ptrdiff_t) limit)));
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
