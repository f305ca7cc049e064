#pragma once

#include <atomic>

/** Tuning values of the limiter, balance and weight stages that the host never sees. Construction
    gives the defaults; each limiter mode writes its own set through applyMode. Flags are floats:
    a flag counts as set when it is not 0 (or, where the reader says so, above 0.5). Times are in
    milliseconds unless the name says otherwise. */
struct InternalSettings
{
    float limiterClipBlend = 0.0f;
    float gainCoreAttackMs = 5.0f;
    float gainCoreReleaseMs = 200.0f;
    float gainCoreKneeDb = 10.0f;
    float gainCoreRatio = 1000.0f;
    float gainCoreThresholdDb = 0.0f;
    float gainCoreMakeupDb = 0.0f;
    float limiterLookaheadMs = 1.0f;
    float limiterDelayDetectionCopy = 1.0f;
    float gainCoreEnvelopeBlend = 0.0f;
    float gainCoreUseLinearRelease = 0.0f;
    float gainCoreLinearReleaseMs = 100.0f;
    float gainCoreAdaptiveAttack = 0.0f;
    float gainCoreAdaptiveStartMs = 5.0f;
    float gainCoreAdaptiveEndMs = 2.0f;
    float gainCoreAdaptiveRampToFastMs = 20.0f;
    float gainCoreAdaptiveRampToSlowMs = 60.0f;
    float gainCoreHold = 0.0f;
    float gainCoreHoldMs = 10.0f;
    float gainCoreFixedTimes = 0.0f;
    float gainCoreFixedAttackMs = 2.0f;
    float gainCoreFixedReleaseMs = 100.0f;
    float limiterBypassPreCore = 1.0f;
    float preCoreLookaheadMs = 0.0f;
    float preCoreAttackMs = 5.0f;
    float preCoreReleaseMs = 200.0f;
    float preCoreKneeDb = 10.0f;
    float preCoreRatio = 1000.0f;
    float preCoreThresholdDb = 0.0f;
    float preCoreMakeupDb = 0.0f;
    float preCoreRmsDetection = 0.0f;
    float preCoreRmsFrequencyHz = 1000.0f;
    float preCoreEnvelopeBlend = 0.0f;
    float preCoreUseLinearRelease = 0.0f;
    float preCoreLinearReleaseMs = 100.0f;
    float preCoreAdaptiveAttack = 0.0f;
    float preCoreProgramReleaseScale = 1.0f;
    float preCoreProgramRelease = 0.0f;

    /** The balance stage's measurement switch; the assistant shadows and commits it like a parameter. */
    std::atomic<float> balanceMeasurementButton { 0.0f };

    float balanceBandBoostDb = 3.45f;
    float balanceFollowerFastSeconds = 0.021f;
    float balanceFollowerSlowSeconds = 0.101f;
    float balanceLatencyMs = 2.1033f;
    float balanceSectionQ = 0.71f;
    float balanceMeasureQ = 0.71f;
    float balanceTarget1 = 0.5f;
    float balanceTarget2 = 0.487f;
    float balanceTarget3 = 0.392f;
    float balanceTarget4 = 0.25f;
    float balanceTarget5 = 0.1212f;
    float balanceTarget6 = 0.121f;
    float balanceMakeupDb = 0.5f;
    float balanceDetectionVariant = 0.0f;
    float balanceBand1On = 0.0f;
    float balanceBand2On = 0.0f;
    float balanceBand3On = 1.0f;
    float balanceBand4On = 1.0f;
    float balanceBand5On = 1.0f;
    float balanceBand6On = 1.0f;
    float weightInputGainDb = 0.0f;
    float weightMidSidePercent = 100.0f;
    float weightCompThresholdDb = -10.0f;
    float weightCompAttack = 0.3f;
    float weightCompRelease = 50.0f;
    float weightCompRatio = 10.0f;
    float weightCompRangeDb = 10.0f;
    float weightUpwardThresholdDb = 0.0f;
    float weightUpwardAttack = 13.0f;
    float weightUpwardRelease = 50.0f;
    float weightUpwardRatio = 10.0f;
    float weightUpwardRangeDb = 10.0f;
    float weightWetOnly = 0.0f;
    float weightCompRms = 1.0f;
    float weightRmsFrequencyHz = 1000.0f;
    float weightUpwardRms = 1.0f;
    float weightCompEnvelopeBlend = 0.0f;
    float weightUpwardEnvelopeBlend = 0.0f;
    float weightSaturation = 0.6f;
    float truePeakReleaseMs = 30.0f;
    float truePeakThresholdDb = 0.0f;
    float truePeakAttackMs = 1.0f;
    float truePeakMakeupDb = -0.1f;
    float truePeakEnvelopeBlend = 0.5f;
    float truePeakLinkPercent = 0.0f;
    float gainCoreProgramReleaseScale = 1.0f;
    float gainCoreProgramRelease = 0.0f;
    float gainCoreProgramRatio = 0.0f;
    float gainCoreProgramRatioAmount = 0.0f;

    /** Writes the tuning of one limiter mode (0 Clean .. 5 Striking; other values are limited to
        that range). "weightCompRangeDb" and "truePeakLinkPercent" belong to no mode. */
    void applyMode (int mode) noexcept;
};

/** How a mode scales the "release" parameter into the release factor H of the main limiter. */
struct ReleaseShape
{
    float releaseShapeFactor = 1.0f;
    bool releaseProportional = false;
    float longReleaseBoost = 1.0f;

    /** The shape of a rounded mode index; indices outside 0..5 take the nearest mode's shape. */
    static ReleaseShape forMode (int mode) noexcept;

    /** H for a "release" setting (0..10; non-finite counts as 0.1919192). */
    float releaseFactor (float release) const noexcept;
};
