/*
 * Keeps a table of values that stand in for some parameters while it is on. Entries get their IDs
 * by index, and resolveParameterOverrides then points each entry at the live value.
 * captureOverrides copies the live values in and turns the table on, and while it is on
 * setOverrideValue can change entries. commitOverrides writes each changed value back and turns
 * the table off.
 */
#include "AssistantLumora.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ParameterIDs.h"

namespace
{
    constexpr const char* balanceMeasurementID = "balanceMeasurementButton";

    constexpr const char* overridableIDs[AssistantLumora::numOverrides] = {
        ParameterIDs::threshold, ParameterIDs::release, ParameterIDs::modeChoice, ParameterIDs::balance,
        ParameterIDs::balanceBypassed, ParameterIDs::softSat, ParameterIDs::softSatMode, ParameterIDs::weight,
        ParameterIDs::width, ParameterIDs::stereoLink, ParameterIDs::matchGainButton, balanceMeasurementID
    };

    bool isBalanceMeasurement (const char* id)
    {
        return std::strcmp (id, balanceMeasurementID) == 0;
    }
}

void AssistantLumora::initialiseOverrideIDs()
{
    for (size_t i = 0; i < parameterOverrides.size(); ++i)
        parameterOverrides[i].parameterID = overridableIDs[i];
}

void AssistantLumora::resolveParameterOverrides()
{
    // The balance measurement has no host parameter, so it is read from the internal settings. An
    // ID the tree does not know leaves source null, and such entries are skipped everywhere else.
    for (auto& entry : parameterOverrides)
        entry.source = isBalanceMeasurement (entry.parameterID)
                           ? &processor.internalSettings.balanceMeasurementButton
                           : processor.apvts.getRawParameterValue (entry.parameterID);
}

void AssistantLumora::setOverrideValue (const char* parameterID, float value)
{
    // A non-finite value would pass the range clamp untouched; the entry keeps what it had.
    if (parameterID == nullptr || ! std::isfinite (value))
        return;

    if (isBalanceMeasurement (parameterID))
        value = value > 0.5f ? 1.0f : 0.0f;
    else if (auto* parameter = processor.apvts.getParameter (parameterID))
        value = parameter->convertFrom0to1 (parameter->convertTo0to1 (value));
    else
        return;

    storeOverrideValue (parameterID, value);
}

bool AssistantLumora::storeOverrideValue (const char* parameterID, float value)
{
    // False while the table is off, so values set before captureOverrides are dropped.
    if (! overridesActive || parameterID == nullptr || ! std::isfinite (value))
        return false;

    for (auto& entry : parameterOverrides)
    {
        if (entry.source != nullptr && std::strcmp (entry.parameterID, parameterID) == 0)
        {
            entry.value = value;
            return true;
        }
    }

    return false;
}

void AssistantLumora::captureOverrides()
{
    // Off while copying, so reads use the live values until every entry is filled; the release
    // store then publishes the copies.
    overridesActive = false;

    for (auto& entry : parameterOverrides)
        if (entry.source != nullptr)
            entry.value = entry.source->load();

    overridesActive.store (true, std::memory_order_release);
}

void AssistantLumora::commitOverrides()
{
    if (! overridesActive)
        return;

    for (auto& entry : parameterOverrides)
    {
        if (entry.source == nullptr)
            continue;

        const auto value = entry.value.load();
        const auto current = entry.source->load();

        if (value == current)   // NaN on either side counts as different
            continue;

        if (isBalanceMeasurement (entry.parameterID))
            entry.source->store (value);
        else if (auto* parameter = processor.apvts.getParameter (entry.parameterID))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    // Parameters are written first, so the audio thread never falls back to stale host values.
    overridesActive = false;
}
