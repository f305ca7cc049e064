#include "CorvaneAudioProcessor.h"
#include "SettingsConversions.h"

void CorvaneAudioProcessor::applyModePreset() noexcept
{
    const auto mode = SettingsConversions::choiceIndex (overridable (Parameter::modeChoice), 6);
    releaseShape = ReleaseShape::forMode (mode);
    internalSettings.applyMode (mode);
}

void CorvaneAudioProcessor::updateDspSettings() noexcept
{
}
