/*
 * Sets the tuning for one of six modes from per-mode tables, then writes the values every mode
 * shares, so each call rewrites every field it touches. ReleaseShape picks, by mode, a shaping
 * factor, whether release scales proportionally, and a boost for long releases; releaseFactor then
 * turns a release setting into a factor using that shape. Both accept any int: modes below 0 act
 * as the first mode, and modes above 5 act as the last.
 */
#include "InternalSettings.h"
#include "SettingsConversions.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    using PerMode = std::array<float, 6>;   // Clean, Open, Vivid, Vibrant, Hot, Striking
}

void InternalSettings::applyMode (int mode) noexcept
{
    // Any int maps to a column: -3 picks Clean (0), and 9 picks Striking (5).
    const auto m = (size_t) std::clamp (mode, 0, 5);
    // Each brace list builds a temporary six-value table and pick returns entry m, so mode 3
    // (Vibrant) reads the fourth value of every row.
    auto pick = [m] (const PerMode& values) { return values[m]; };

    limiterClipBlend             = pick ({ 0.0f, 0.0f, 1.0f, 0.038f, 0.109f, 0.463f });
    limiterLookaheadMs           = pick ({ 0.19f, 0.17f, 0.17f, 0.3f, 0.3f, 0.3f });
    limiterDelayDetectionCopy    = pick ({ 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f });
    limiterBypassPreCore         = pick ({ 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f });
    gainCoreAttackMs             = pick ({ 0.0f, 0.39999998f, 0.0f, 5.86f, 5.86f, 5.86f });
    gainCoreReleaseMs            = pick ({ 19.39f, 3.7099998f, 3.7099998f, 185.0f, 88.8f, 88.8f });
    gainCoreKneeDb               = pick ({ 6.0f, 6.0f, 6.0f, 1.0f, 1.0f, 1.0f });
    gainCoreRatio                = pick ({ 102.6f, 102.6f, 102.6f, 91.75f, 91.75f, 91.75f });
    gainCoreThresholdDb          = pick ({ 0.0f, -1.3411045e-07f, -1.3411045e-07f, 0.0f, 0.0f, 0.0f });
    gainCoreMakeupDb             = pick ({ 0.0f, -1.3411045e-07f, -1.3411045e-07f, 0.0f, 0.0f, 0.0f });
    gainCoreEnvelopeBlend        = pick ({ 0.03f, 0.0f, 0.0f, 0.5f, 0.25f, 0.15f });
    gainCoreUseLinearRelease     = pick ({ 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    gainCoreLinearReleaseMs      = pick ({ 61.61f, 339.46f, 339.46f, 70.0f, 70.0f, 660.25f });
    gainCoreAdaptiveAttack       = pick ({ 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f });
    gainCoreAdaptiveStartMs      = pick ({ 0.0f, 0.0f, 0.0f, 5.89f, 5.89f, 5.76f });
    gainCoreAdaptiveEndMs        = pick ({ 0.0f, 0.0f, 0.0f, 5.33f, 5.3f, 5.26f });
    gainCoreHold                 = pick ({ 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f });
    gainCoreHoldMs               = pick ({ 0.002f, 1.644f, 1.644f, 10.0f, 10.0f, 10.0f });
    gainCoreFixedTimes           = pick ({ 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f });
    gainCoreFixedAttackMs        = pick ({ 0.17f, 0.0f, 0.0f, 2.0f, 1.5f, 1.5f });
    gainCoreFixedReleaseMs       = pick ({ 3.28f, 1000.0f, 1000.0f, 100.0f, 100.0f, 100.0f });
    gainCoreProgramRelease       = pick ({ 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f });
    gainCoreProgramReleaseScale  = pick ({ 0.1f, 0.099999994f, 0.099999994f, 1.0f, 0.66f, 0.66f });
    gainCoreProgramRatio         = pick ({ 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f });
    gainCoreProgramRatioAmount   = pick ({ 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f });
    preCoreAttackMs              = pick ({ 0.97f, 0.78f, 0.78f, 0.97f, 0.97f, 0.97f });
    preCoreReleaseMs             = pick ({ 39.9f, 47.96f, 47.96f, 39.9f, 39.9f, 39.9f });
    preCoreKneeDb                = pick ({ 4.66f, 6.25f, 6.0f, 4.66f, 4.66f, 4.66f });
    preCoreRatio                 = pick ({ 16.66f, 3.76f, 3.76f, 16.66f, 16.66f, 16.66f });
    preCoreMakeupDb              = pick ({ 0.0f, -1.3411045e-07f, -1.3411045e-07f, 0.0f, 0.0f, 0.0f });
    preCoreRmsDetection          = pick ({ 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f });
    preCoreRmsFrequencyHz        = pick ({ 1000.0f, 1000.0f, 999.99994f, 1000.0f, 1000.0f, 1000.0f });
    preCoreEnvelopeBlend         = pick ({ 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f });
    preCoreUseLinearRelease      = pick ({ 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f });
    preCoreProgramReleaseScale   = pick ({ 0.4f, 30.0f, 30.0f, 0.4f, 0.4f, 0.4f });

    // Shared by every mode.
    gainCoreAdaptiveRampToFastMs = 100.0f;
    gainCoreAdaptiveRampToSlowMs = 200.0f;
    preCoreLookaheadMs = 0.35f;
    preCoreThresholdDb = -2.0f;
    preCoreLinearReleaseMs = 51.32f;
    preCoreAdaptiveAttack = 0.0f;
    preCoreProgramRelease = 1.0f;
    // The only atomic field here, written with a relaxed store; every mode change clears it to 0.
    balanceMeasurementButton.store (0.0f, std::memory_order_relaxed);
    balanceBandBoostDb = 3.45f;
    balanceFollowerFastSeconds = 0.021f;
    balanceFollowerSlowSeconds = 0.101f;
    balanceLatencyMs = 2.1033f;
    balanceSectionQ = 0.71f;
    balanceMeasureQ = 0.71f;
    balanceTarget1 = 0.5f;
    balanceTarget2 = 0.487f;
    balanceTarget3 = 0.392f;
    balanceTarget4 = 0.25f;
    balanceTarget5 = 0.1212f;
    balanceTarget6 = 0.121f;
    balanceMakeupDb = 0.5f;
    balanceDetectionVariant = 0.0f;
    balanceBand1On = 0.0f;
    balanceBand2On = 0.0f;
    balanceBand3On = 1.0f;
    balanceBand4On = 1.0f;
    balanceBand5On = 1.0f;
    balanceBand6On = 1.0f;
    weightInputGainDb = 0.0f;
    weightMidSidePercent = 100.0f;
    weightCompThresholdDb = -10.0f;
    weightCompAttack = 0.3f;
    weightCompRelease = 50.0f;
    weightCompRatio = 10.0f;
    weightUpwardThresholdDb = 0.0f;
    weightUpwardAttack = 13.42f;
    weightUpwardRelease = 50.0f;
    weightUpwardRatio = 4.3f;
    weightUpwardRangeDb = 4.5f;
    weightWetOnly = 0.0f;
    weightCompRms = 1.0f;
    weightRmsFrequencyHz = 100.0f;
    weightUpwardRms = 1.0f;
    weightCompEnvelopeBlend = 0.1f;
    weightUpwardEnvelopeBlend = 0.1f;
    weightSaturation = 0.6f;
    truePeakReleaseMs = 9.82f;
    truePeakThresholdDb = 0.0f;
    truePeakAttackMs = 1.0f;
    truePeakMakeupDb = -0.1f;
    truePeakEnvelopeBlend = 0.42f;
}

//==============================================================================
ReleaseShape ReleaseShape::forMode (int mode) noexcept
{
    // Mode 0 and every negative mode: a factor of about 0.174 on the release above 0.1, with boost
    // 5.
    if (mode <= 0)
        return { 0.17368422f, false, 5.0f };

    // Modes 1 and 2: release scaled proportionally by about 0.0604, with boost 5.
    if (mode <= 2)
        return { 0.060421053f, true, 5.0f };

    // Modes 3 and above: factor 1 and no boost, so releaseFactor returns half the limited setting,
    // e.g. 1.5 for a limited value of 3.
    return { 1.0f, false, 1.0f };
}

float ReleaseShape::releaseFactor (float release) const noexcept
{
    // Flooring at 0.1 keeps rm - 0.1 in the offset formula from going negative.
    const auto rc = SettingsConversions::limitedRelease (release);
    const auto rm = std::max (rc, 0.1f);

    // A zero, negative, NaN or infinite field falls back to 1, which leaves the factor and the
    // boost neutral.
    auto positiveOrOne = [] (float v) { return std::isfinite (v) && v > 0.0f ? v : 1.0f; };
    const auto a = positiveOrOne (releaseShapeFactor);
    const auto e = positiveOrOne (longReleaseBoost);

    // With mode 0's shape and rm 5: (5 - 0.1) × 0.17368422 + 0.1 ≈ 0.951, before the boost and the
    // halving.
    auto d = releaseProportional ? a * rm : (rm - 0.1f) * a + 0.1f;

    // Above a setting of 8 the release grows toward E times its length at 10.
    if (e != 1.0f && rm > 8.0f)
        d *= (e - 1.0f) * std::min (1.0f, (rm - 8.0f) * 0.5f) + 1.0f;

    // The tiny floor keeps the result above zero; the 0.951 example above (rm 5, so no boost)
    // returns about 0.476.
    return std::max (d, 1.0e-6f) * 0.5f;
}
