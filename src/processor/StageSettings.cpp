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
    using SettingsConversions::choiceIndex;

    softSaturation.setMode (choiceIndex (overridable (Parameter::softSatMode), 3));
    pushBalanceSettings();
    finalClipper.setMode (finalClipMode);
    ditherStage.mode = choiceIndex (direct (Parameter::ditherMode), 4);
}

void CorvaneAudioProcessor::pushBalanceSettings() noexcept
{
    using SettingsConversions::isSet;
    const auto& s = internalSettings;
    auto& balance = balanceProcessor;

    balance.amount = overridable (Parameter::balance) * 0.06f;
    balance.measurementEnabled = isSet (assistant.readOverridable (&s.balanceMeasurementButton));
    balance.maxCorrectionDb = s.balanceBandBoostDb;
    balance.followerAttackSeconds = s.balanceFollowerFastSeconds;
    balance.followerReleaseSeconds = s.balanceFollowerSlowSeconds;
    balance.latencySeconds = s.balanceLatencyMs / 1000.0f;
    balance.latencySamples = (int) (balance.latencySeconds * hostSampleRate);
    balance.sectionQ = s.balanceSectionQ;
    balance.highShelfQ = 0.71f;
    balance.analysisQ = s.balanceMeasureQ;
    balance.updateFilters();

    balance.targetRatios = { s.balanceTarget1, s.balanceTarget2, s.balanceTarget3,
                             s.balanceTarget4, s.balanceTarget5, s.balanceTarget6 };
    balance.averageChannels = isSet (s.balanceDetectionVariant);
    balance.bandEnabled = { isSet (s.balanceBand1On), isSet (s.balanceBand2On), isSet (s.balanceBand3On),
                            isSet (s.balanceBand4On), isSet (s.balanceBand5On), isSet (s.balanceBand6On) };
}
