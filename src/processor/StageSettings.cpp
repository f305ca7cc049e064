/*
 * Turns the mode preset, host parameters and internal settings into per-stage DSP settings.
 * applyModePreset picks the release shape and internal settings for a mode, and updateDspSettings
 * pushes everything into the limiters, saturation, balance, clipper, weight and dither stages. The
 * main limiter runs at the oversampled rate, hostSampleRate × 2^oversamplingIndex, so its sample
 * counts are oversampled samples. The true-peak and balance stages count host samples.
 * limiterDelaySamples sums the main limiter's delays, which the latency computation then converts
 * back to host samples.
 */
#include "CorvaneAudioProcessor.h"
#include "SettingsConversions.h"

void CorvaneAudioProcessor::applyModePreset (int mode) noexcept
{
    releaseShape = ReleaseShape::forMode (mode);
    internalSettings.applyMode (mode);
}

void CorvaneAudioProcessor::updateDspSettings() noexcept
{
    using SettingsConversions::choiceIndex;

    // This push reads oversamplingIndex and hostSampleRate, so both must already hold the new
    // rate's values; rebuildForOversampling sets the index before it prepares the DSP.
    pushMainLimiterSettings();
    softSaturation.setMode (choiceIndex (overridable (Parameter::softSatMode), 3));
    pushBalanceSettings();
    finalClipper.setMode (finalClipMode);
    pushWeightSettings();
    pushTruePeakSettings();
    ditherStage.mode = choiceIndex (direct (Parameter::ditherMode), 4);
}

void CorvaneAudioProcessor::pushMainLimiterSettings() noexcept
{
    using namespace SettingsConversions;
    const auto& s = internalSettings;
    auto& limiter = mainLimiter;

    // For example, index 2 at 48000 Hz gives a factor of 4 and an oversampled rate of 192000 Hz.
    const auto factor = 1 << oversamplingIndex;
    const auto hostRate = hostSampleRate.load();
    const auto oversampledRate = hostRate * factor;
    const auto release = overridable (Parameter::release);
    // h multiplies every release time below, so one release parameter stretches the release of
    // both cores together.
    const auto h = releaseShape.releaseFactor (release);
    // Stereo link arrives in percent and becomes 0..1, so 75 gives 0.75.
    const auto link = overridable (Parameter::stereoLink) / 100.0f;

    limiter.linkAmount = link;
    // msToSamples truncates toward zero: 1.5 ms at 192000 Hz gives 288 samples.
    limiter.lookaheadSamples = msToSamples (s.limiterLookaheadMs, oversampledRate);
    limiter.delayDetectionCopy = isSet (s.limiterDelayDetectionCopy);
    // Below a release of 0.1 the blend is pulled toward 1. A blend of 0.4 at release 0.05 gives 1
    // + (0.4 - 1) × 0.5 = 0.7.
    limiter.clipBlend = clipBlend (s.limiterClipBlend, limitedRelease (release));
    // This flag uses a 0.5 threshold, unlike the isSet flags, so a stored 0.3 counts as off here.
    limiter.bypassPreCore = s.limiterBypassPreCore > 0.5f;

    auto& gain = limiter.gainCore;
    gain.setParameters (msToSeconds (s.gainCoreAttackMs), msToSeconds (s.gainCoreReleaseMs) * h, s.gainCoreKneeDb,
                        s.gainCoreRatio, s.gainCoreThresholdDb, link, s.gainCoreMakeupDb, false, 1000.0f);
    gain.envelopeBlend = s.gainCoreEnvelopeBlend;
    gain.adaptiveAttack = isSet (s.gainCoreAdaptiveAttack);
    gain.adaptiveAttackStartSeconds = msToSeconds (s.gainCoreAdaptiveStartMs);
    gain.adaptiveAttackEndSeconds = msToSeconds (s.gainCoreAdaptiveEndMs);
    gain.adaptiveRampToFastSeconds = msToSeconds (s.gainCoreAdaptiveRampToFastMs);
    gain.adaptiveRampToSlowSeconds = msToSeconds (s.gainCoreAdaptiveRampToSlowMs);
    gain.useLinearRelease = isSet (s.gainCoreUseLinearRelease);
    gain.linearReleaseSeconds = msToSeconds (s.gainCoreLinearReleaseMs) * h;
    gain.programReleaseScale = s.gainCoreProgramReleaseScale;
    gain.programRelease = isSet (s.gainCoreProgramRelease);
    gain.holdEnabled = isSet (s.gainCoreHold);
    gain.holdSeconds = msToSeconds (s.gainCoreHoldMs);
    gain.fixedTimesAboveThreshold = isSet (s.gainCoreFixedTimes);
    gain.fixedAttackMs = s.gainCoreFixedAttackMs;
    gain.fixedReleaseMs = s.gainCoreFixedReleaseMs;
    gain.programRatio = s.gainCoreProgramRatio > 0.5f;
    gain.programRatioAmount = s.gainCoreProgramRatioAmount;

    auto& pre = limiter.preCore;
    // The pre core's look-ahead is also counted at the oversampled rate and adds to the limiter's
    // total delay.
    pre.lookaheadSamples = msToSamples (s.preCoreLookaheadMs, oversampledRate);
    pre.setParameters (msToSeconds (s.preCoreAttackMs), msToSeconds (s.preCoreReleaseMs) * h, s.preCoreKneeDb,
                       s.preCoreRatio, s.preCoreThresholdDb, link, s.preCoreMakeupDb, false, 1000.0f);
    pre.setRmsDetection (isSet (s.preCoreRmsDetection), s.preCoreRmsFrequencyHz);
    pre.envelopeBlend = s.preCoreEnvelopeBlend;
    pre.adaptiveAttack = isSet (s.preCoreAdaptiveAttack);
    pre.useLinearRelease = isSet (s.preCoreUseLinearRelease);
    pre.linearReleaseSeconds = h * msToSeconds (s.preCoreLinearReleaseMs);
    pre.programReleaseScale = s.preCoreProgramReleaseScale;
    pre.programRelease = isSet (s.preCoreProgramRelease);

    // The extra delay also pads the whole path to a whole number of host samples, so the
    // reported latency is exactly the delay the audio gets.
    limiter.extraDelaySamples = extraDelaySamples (oversampledRate, hostRate, limiter.lookaheadSamples);
    // This must follow the line above, because limiterDelaySamples reads extraDelaySamples. With
    // factor 4 and a total of 290 samples, (4 - 290 % 4) % 4 = 2 is added, giving 292, which is 73
    // host samples.
    limiter.extraDelaySamples += paddingToWholeHostSamples (limiterDelaySamples(), factor);
}

int CorvaneAudioProcessor::limiterDelaySamples() const noexcept
{
    // The pre core's look-ahead counts only when it is positive. The sum is in oversampled
    // samples, and computeLatencySamples divides it by 2^oversamplingIndex.
    return mainLimiter.lookaheadSamples + mainLimiter.extraDelaySamples + juce::jmax (0, mainLimiter.preCore.lookaheadSamples);
}

void CorvaneAudioProcessor::pushTruePeakSettings() noexcept
{
    using namespace SettingsConversions;
    const auto& s = internalSettings;
    auto& limiter = truePeakLimiter;

    // A mono path is always fully linked; otherwise the percent setting becomes 0..1.
    limiter.linkAmount = numProcessChannels == 1 ? 1.0f : s.truePeakLinkPercent / 100.0f;
    // The true-peak limiter runs at the host rate, so its look-ahead is the attack time in host
    // samples: 1 ms at 48000 Hz gives 48.
    limiter.lookaheadSamples = msToSamples (s.truePeakAttackMs, hostSampleRate.load());

    auto& gain = limiter.gainCore;
    // A zero knee and a ratio of 1000 give this core a hard knee with near-infinite compression.
    gain.setParameters (msToSeconds (s.truePeakAttackMs), msToSeconds (s.truePeakReleaseMs), 0.0f, 1000.0f,
                        s.truePeakThresholdDb, 1.0f, s.truePeakMakeupDb, false, 1000.0f);
    gain.envelopeBlend = s.truePeakEnvelopeBlend;
    gain.adaptiveAttack = false;
    gain.holdEnabled = true;
    gain.instantAttackAboveThreshold = true;
    // The hold lasts as long as the attack and look-ahead time.
    gain.holdSeconds = msToSeconds (s.truePeakAttackMs);
}

void CorvaneAudioProcessor::pushBalanceSettings() noexcept
{
    using namespace SettingsConversions;
    const auto& s = internalSettings;
    auto& balance = balanceProcessor;

    balance.amount = overridable (Parameter::balance) * 0.06f;
    // The measurement switch is read through the assistant's override rather than taken straight
    // from the settings.
    balance.measurementEnabled = isSet (assistant.readOverridable (&s.balanceMeasurementButton));
    balance.maxCorrectionDb = s.balanceBandBoostDb;
    balance.followerAttackSeconds = s.balanceFollowerFastSeconds;
    balance.followerReleaseSeconds = s.balanceFollowerSlowSeconds;
    balance.latencySeconds = msToSeconds (s.balanceLatencyMs);
    // Counted at the host rate; computeLatencySamples adds this whenever balance is not bypassed,
    // so it must match the delay the stage applies.
    balance.latencySamples = msToSamples (s.balanceLatencyMs, hostSampleRate);
    balance.sectionQ = s.balanceSectionQ;
    balance.highShelfQ = 0.71f;
    balance.analysisQ = s.balanceMeasureQ;
    // The filters are rebuilt from the Q and boost values set above. The targets and band switches
    // below are assigned after this rebuild.
    balance.updateFilters();

    balance.targetRatios = { s.balanceTarget1, s.balanceTarget2, s.balanceTarget3,
                             s.balanceTarget4, s.balanceTarget5, s.balanceTarget6 };
    balance.averageChannels = isSet (s.balanceDetectionVariant);
    balance.bandEnabled = { isSet (s.balanceBand1On), isSet (s.balanceBand2On), isSet (s.balanceBand3On),
                            isSet (s.balanceBand4On), isSet (s.balanceBand5On), isSet (s.balanceBand6On) };
}

void CorvaneAudioProcessor::pushWeightSettings() noexcept
{
    using SettingsConversions::isSet;
    const auto& s = internalSettings;
    auto& weight = weightStage;

    weight.inputGainDb = s.weightInputGainDb;
    weight.widthPercent = s.weightMidSidePercent;
    weight.compressorThresholdDb = s.weightCompThresholdDb;
    weight.compressorAttack = s.weightCompAttack;
    weight.compressorRelease = s.weightCompRelease;
    weight.compressorRatio = s.weightCompRatio;
    weight.compressorRangeDb = s.weightCompRangeDb;
    weight.upwardThresholdDb = s.weightUpwardThresholdDb;
    weight.upwardAttack = s.weightUpwardAttack;
    weight.upwardRelease = s.weightUpwardRelease;
    weight.upwardRatio = s.weightUpwardRatio;
    weight.upwardRangeDb = s.weightUpwardRangeDb;
    weight.wetOnly = isSet (s.weightWetOnly);
    // The weight parameter is scaled by 2.6, so 0.5 gives 1.3.
    weight.weightAmount = overridable (Parameter::weight) * 2.0f * 1.3f;
    weight.upwardRms = isSet (s.weightUpwardRms);
    weight.compressorUseEnvelopeBlend = false;
    weight.upwardUseEnvelopeBlend = false;
    weight.compressorRms = isSet (s.weightCompRms);
    weight.rmsFrequencyHz = s.weightRmsFrequencyHz;
    weight.saturationAmount = s.weightSaturation;
    weight.compressorCore.envelopeBlend = s.weightCompEnvelopeBlend;
    weight.upwardCore.envelopeBlend = s.weightUpwardEnvelopeBlend;
}
