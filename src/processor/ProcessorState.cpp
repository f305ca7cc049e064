/*
 * Saves and restores the plugin state and keeps two A/B snapshots of parameter values.
 * getStateInformation writes the parameter tree as XML through StateChunk, along with version and
 * offline-oversampling attributes. setStateInformation decodes and applies the tree, restores the
 * offline flag, prepares the unit artwork and restarts loudness metering. A/B slots hold
 * normalised values keyed by parameter ID and always skip the match-gain button. Switching saves
 * the live values into the current slot before it recalls the other one.
 */
#include "CorvaneAudioProcessor.h"
#include "ParameterTreeXml.h"
#include "StateChunk.h"
#include "UnitColourState.h"

namespace
{
    bool isSwitchedOnText (const juce::String& text)
    {
        // Only the first non-space character counts, so "1", "true" and "Yes" read as on. An empty
        // or blank string yields the null character and reads as off.
        const auto first = text.trimStart()[0];
        return first == '1' || first == 't' || first == 'T' || first == 'y' || first == 'Y';
    }
}

void CorvaneAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto xml = apvts.copyState().createXml();

    // When the tree cannot become XML nothing is written, and destData stays as the caller passed
    // it.
    if (xml == nullptr)
        return;

    xml->setAttribute ("pluginVersion", versionText);
    xml->setAttribute ("pluginVersionCode", 65537);
    xml->setAttribute ("maxOversamplingOfflineOn", maxOversamplingOfflineOn ? 1 : 0);
    StateChunk::encode (*xml, destData);
}

void CorvaneAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    auto xml = StateChunk::decode (data, sizeInBytes);

    // A chunk that fails to decode or apply leaves everything untouched, stateRestored included.
    if (xml == nullptr || ! ParameterTreeXml::apply (apvts, *xml))
        return;

    stateRestored = true;

    // A chunk without this attribute keeps the current flag.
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

    // Only ranged parameters have an ID and a normalised value. Match gain is left out so it keeps
    // its live state across slot switches.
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

            // Parameters missing from the slot keep their current values, and the host is notified
            // of each one that changes.
            if (ranged->paramID != ParameterIDs::matchGainButton && stored != slot.values.end())
                ranged->setValueNotifyingHost (stored->second);
        }
    }
}

void CorvaneAudioProcessor::switchABSlot (int slot)
{
    const int current = abCurrentSlot;

    // Slots other than 0 or 1 are ignored, and so is selecting the current slot. For example,
    // going from 0 to 1 saves the live values to slot 0 and then loads slot 1.
    if (slot == current || (slot != 0 && slot != 1))
        return;

    storeABSlot (abSlots[current]);
    recallABSlot (abSlots[slot]);
    abCurrentSlot = (juce::uint8) slot;
}

void CorvaneAudioProcessor::copyToOtherABSlot()
{
    // 1 - abCurrentSlot picks the other slot (0 gives 1, 1 gives 0); the current slot's stored
    // values are left alone.
    storeABSlot (abSlots[1 - abCurrentSlot]);
}
