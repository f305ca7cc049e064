/*
 * Pins the mode presets of InternalSettings and the helpers that turn settings into release
 * factors, sample counts and blends. A golden table lists every float field by member pointer,
 * with its default and its value in each of the six modes. A static_assert ties the row count to
 * the struct's size, so an added field stops the build until it has a row. The InternalSettings
 * tests walk that table after construction, after switching from another mode, and for modes
 * clamped from outside 0 to 5. The ReleaseShape and SettingsConversions tests check exact outputs
 * at chosen inputs, including out-of-range, NaN and infinite values.
 */
#include "TestEnvironment.h"
#include "processor/InternalSettings.h"
#include "processor/SettingsConversions.h"

#include <array>

namespace
{
    using Field = float InternalSettings::*;

    /** Every float of the record with its default and its value in Clean, Open, Vivid, Vibrant,
        Hot and Striking. */
    struct Golden
    {
        // Printed when a comparison fails, since the member pointer alone gives no readable name.
        const char* name;
        // Pointer to a float member, read as settings.*field so that one loop covers every row.
        Field field;
        float defaultValue;
        // Indexed by mode 0 to 5, in the order of the names above.
        std::array<float, 6> modes;
    };

    // For fields that every mode sets to the same value.
    constexpr std::array<float, 6> all (float v) { return { v, v, v, v, v, v }; }

    // Values are compared with EXPECT_EQ, so each must be the exact float that a mode writes. That
    // is why rows hold figures such as -1.3411045e-07 and 0.099999994 rather than rounded ones.
    const Golden golden[] = {
        { "limiterClipBlend", &InternalSettings::limiterClipBlend, 0.0f, { 0.0f, 0.0f, 1.0f, 0.038f, 0.109f, 0.463f } },
        { "gainCoreAttackMs", &InternalSettings::gainCoreAttackMs, 5.0f, { 0.0f, 0.39999998f, 0.0f, 5.86f, 5.86f, 5.86f } },
        { "gainCoreReleaseMs", &InternalSettings::gainCoreReleaseMs, 200.0f, { 19.39f, 3.7099998f, 3.7099998f, 185.0f, 88.8f, 88.8f } },
        { "gainCoreKneeDb", &InternalSettings::gainCoreKneeDb, 10.0f, { 6.0f, 6.0f, 6.0f, 1.0f, 1.0f, 1.0f } },
        { "gainCoreRatio", &InternalSettings::gainCoreRatio, 1000.0f, { 102.6f, 102.6f, 102.6f, 91.75f, 91.75f, 91.75f } },
        { "gainCoreThresholdDb", &InternalSettings::gainCoreThresholdDb, 0.0f, { 0.0f, -1.3411045e-07f, -1.3411045e-07f, 0.0f, 0.0f, 0.0f } },
        { "gainCoreMakeupDb", &InternalSettings::gainCoreMakeupDb, 0.0f, { 0.0f, -1.3411045e-07f, -1.3411045e-07f, 0.0f, 0.0f, 0.0f } },
        { "limiterLookaheadMs", &InternalSettings::limiterLookaheadMs, 1.0f, { 0.19f, 0.17f, 0.17f, 0.3f, 0.3f, 0.3f } },
        { "limiterDelayDetectionCopy", &InternalSettings::limiterDelayDetectionCopy, 1.0f, { 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f } },
        { "gainCoreEnvelopeBlend", &InternalSettings::gainCoreEnvelopeBlend, 0.0f, { 0.03f, 0.0f, 0.0f, 0.5f, 0.25f, 0.15f } },
        { "gainCoreUseLinearRelease", &InternalSettings::gainCoreUseLinearRelease, 0.0f, { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { "gainCoreLinearReleaseMs", &InternalSettings::gainCoreLinearReleaseMs, 100.0f, { 61.61f, 339.46f, 339.46f, 70.0f, 70.0f, 660.25f } },
        { "gainCoreAdaptiveAttack", &InternalSettings::gainCoreAdaptiveAttack, 0.0f, { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f } },
        { "gainCoreAdaptiveStartMs", &InternalSettings::gainCoreAdaptiveStartMs, 5.0f, { 0.0f, 0.0f, 0.0f, 5.89f, 5.89f, 5.76f } },
        { "gainCoreAdaptiveEndMs", &InternalSettings::gainCoreAdaptiveEndMs, 2.0f, { 0.0f, 0.0f, 0.0f, 5.33f, 5.3f, 5.26f } },
        { "gainCoreAdaptiveRampToFastMs", &InternalSettings::gainCoreAdaptiveRampToFastMs, 20.0f, all (100.0f) },
        { "gainCoreAdaptiveRampToSlowMs", &InternalSettings::gainCoreAdaptiveRampToSlowMs, 60.0f, all (200.0f) },
        { "gainCoreHold", &InternalSettings::gainCoreHold, 0.0f, { 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f } },
        { "gainCoreHoldMs", &InternalSettings::gainCoreHoldMs, 10.0f, { 0.002f, 1.644f, 1.644f, 10.0f, 10.0f, 10.0f } },
        { "gainCoreFixedTimes", &InternalSettings::gainCoreFixedTimes, 0.0f, { 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f } },
        { "gainCoreFixedAttackMs", &InternalSettings::gainCoreFixedAttackMs, 2.0f, { 0.17f, 0.0f, 0.0f, 2.0f, 1.5f, 1.5f } },
        { "gainCoreFixedReleaseMs", &InternalSettings::gainCoreFixedReleaseMs, 100.0f, { 3.28f, 1000.0f, 1000.0f, 100.0f, 100.0f, 100.0f } },
        { "limiterBypassPreCore", &InternalSettings::limiterBypassPreCore, 1.0f, { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f } },
        { "preCoreLookaheadMs", &InternalSettings::preCoreLookaheadMs, 0.0f, all (0.35f) },
        { "preCoreAttackMs", &InternalSettings::preCoreAttackMs, 5.0f, { 0.97f, 0.78f, 0.78f, 0.97f, 0.97f, 0.97f } },
        { "preCoreReleaseMs", &InternalSettings::preCoreReleaseMs, 200.0f, { 39.9f, 47.96f, 47.96f, 39.9f, 39.9f, 39.9f } },
        { "preCoreKneeDb", &InternalSettings::preCoreKneeDb, 10.0f, { 4.66f, 6.25f, 6.0f, 4.66f, 4.66f, 4.66f } },
        { "preCoreRatio", &InternalSettings::preCoreRatio, 1000.0f, { 16.66f, 3.76f, 3.76f, 16.66f, 16.66f, 16.66f } },
        { "preCoreThresholdDb", &InternalSettings::preCoreThresholdDb, 0.0f, all (-2.0f) },
        { "preCoreMakeupDb", &InternalSettings::preCoreMakeupDb, 0.0f, { 0.0f, -1.3411045e-07f, -1.3411045e-07f, 0.0f, 0.0f, 0.0f } },
        { "preCoreRmsDetection", &InternalSettings::preCoreRmsDetection, 0.0f, { 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f } },
        { "preCoreRmsFrequencyHz", &InternalSettings::preCoreRmsFrequencyHz, 1000.0f, { 1000.0f, 1000.0f, 999.99994f, 1000.0f, 1000.0f, 1000.0f } },
        { "preCoreEnvelopeBlend", &InternalSettings::preCoreEnvelopeBlend, 0.0f, { 0.5f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f } },
        { "preCoreUseLinearRelease", &InternalSettings::preCoreUseLinearRelease, 0.0f, { 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f } },
        { "preCoreLinearReleaseMs", &InternalSettings::preCoreLinearReleaseMs, 100.0f, all (51.32f) },
        { "preCoreAdaptiveAttack", &InternalSettings::preCoreAdaptiveAttack, 0.0f, all (0.0f) },
        { "preCoreProgramReleaseScale", &InternalSettings::preCoreProgramReleaseScale, 1.0f, { 0.4f, 30.0f, 30.0f, 0.4f, 0.4f, 0.4f } },
        { "preCoreProgramRelease", &InternalSettings::preCoreProgramRelease, 0.0f, all (1.0f) },
        { "balanceBandBoostDb", &InternalSettings::balanceBandBoostDb, 3.45f, all (3.45f) },
        { "balanceFollowerFastSeconds", &InternalSettings::balanceFollowerFastSeconds, 0.021f, all (0.021f) },
        { "balanceFollowerSlowSeconds", &InternalSettings::balanceFollowerSlowSeconds, 0.101f, all (0.101f) },
        { "balanceLatencyMs", &InternalSettings::balanceLatencyMs, 2.1033f, all (2.1033f) },
        { "balanceSectionQ", &InternalSettings::balanceSectionQ, 0.71f, all (0.71f) },
        { "balanceMeasureQ", &InternalSettings::balanceMeasureQ, 0.71f, all (0.71f) },
        { "balanceTarget1", &InternalSettings::balanceTarget1, 0.5f, all (0.5f) },
        { "balanceTarget2", &InternalSettings::balanceTarget2, 0.487f, all (0.487f) },
        { "balanceTarget3", &InternalSettings::balanceTarget3, 0.392f, all (0.392f) },
        { "balanceTarget4", &InternalSettings::balanceTarget4, 0.25f, all (0.25f) },
        { "balanceTarget5", &InternalSettings::balanceTarget5, 0.1212f, all (0.1212f) },
        { "balanceTarget6", &InternalSettings::balanceTarget6, 0.121f, all (0.121f) },
        { "balanceMakeupDb", &InternalSettings::balanceMakeupDb, 0.5f, all (0.5f) },
        { "balanceDetectionVariant", &InternalSettings::balanceDetectionVariant, 0.0f, all (0.0f) },
        { "balanceBand1On", &InternalSettings::balanceBand1On, 0.0f, all (0.0f) },
        { "balanceBand2On", &InternalSettings::balanceBand2On, 0.0f, all (0.0f) },
        { "balanceBand3On", &InternalSettings::balanceBand3On, 1.0f, all (1.0f) },
        { "balanceBand4On", &InternalSettings::balanceBand4On, 1.0f, all (1.0f) },
        { "balanceBand5On", &InternalSettings::balanceBand5On, 1.0f, all (1.0f) },
        { "balanceBand6On", &InternalSettings::balanceBand6On, 1.0f, all (1.0f) },
        { "weightInputGainDb", &InternalSettings::weightInputGainDb, 0.0f, all (0.0f) },
        { "weightMidSidePercent", &InternalSettings::weightMidSidePercent, 100.0f, all (100.0f) },
        { "weightCompThresholdDb", &InternalSettings::weightCompThresholdDb, -10.0f, all (-10.0f) },
        { "weightCompAttack", &InternalSettings::weightCompAttack, 0.3f, all (0.3f) },
        { "weightCompRelease", &InternalSettings::weightCompRelease, 50.0f, all (50.0f) },
        { "weightCompRatio", &InternalSettings::weightCompRatio, 10.0f, all (10.0f) },
        { "weightCompRangeDb", &InternalSettings::weightCompRangeDb, 10.0f, all (10.0f) },
        { "weightUpwardThresholdDb", &InternalSettings::weightUpwardThresholdDb, 0.0f, all (0.0f) },
        { "weightUpwardAttack", &InternalSettings::weightUpwardAttack, 13.0f, all (13.42f) },
        { "weightUpwardRelease", &InternalSettings::weightUpwardRelease, 50.0f, all (50.0f) },
        { "weightUpwardRatio", &InternalSettings::weightUpwardRatio, 10.0f, all (4.3f) },
        { "weightUpwardRangeDb", &InternalSettings::weightUpwardRangeDb, 10.0f, all (4.5f) },
        { "weightWetOnly", &InternalSettings::weightWetOnly, 0.0f, all (0.0f) },
        { "weightCompRms", &InternalSettings::weightCompRms, 1.0f, all (1.0f) },
        { "weightRmsFrequencyHz", &InternalSettings::weightRmsFrequencyHz, 1000.0f, all (100.0f) },
        { "weightUpwardRms", &InternalSettings::weightUpwardRms, 1.0f, all (1.0f) },
        { "weightCompEnvelopeBlend", &InternalSettings::weightCompEnvelopeBlend, 0.0f, all (0.1f) },
        { "weightUpwardEnvelopeBlend", &InternalSettings::weightUpwardEnvelopeBlend, 0.0f, all (0.1f) },
        { "weightSaturation", &InternalSettings::weightSaturation, 0.6f, all (0.6f) },
        { "truePeakReleaseMs", &InternalSettings::truePeakReleaseMs, 30.0f, all (9.82f) },
        { "truePeakThresholdDb", &InternalSettings::truePeakThresholdDb, 0.0f, all (0.0f) },
        { "truePeakAttackMs", &InternalSettings::truePeakAttackMs, 1.0f, all (1.0f) },
        { "truePeakMakeupDb", &InternalSettings::truePeakMakeupDb, -0.1f, all (-0.1f) },
        { "truePeakEnvelopeBlend", &InternalSettings::truePeakEnvelopeBlend, 0.5f, all (0.42f) },
        { "truePeakLinkPercent", &InternalSettings::truePeakLinkPercent, 0.0f, all (0.0f) },
        { "gainCoreProgramReleaseScale", &InternalSettings::gainCoreProgramReleaseScale, 1.0f, { 0.1f, 0.099999994f, 0.099999994f, 1.0f, 0.66f, 0.66f } },
        { "gainCoreProgramRelease", &InternalSettings::gainCoreProgramRelease, 0.0f, { 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f } },
        { "gainCoreProgramRatio", &InternalSettings::gainCoreProgramRatio, 0.0f, { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f } },
        { "gainCoreProgramRatioAmount", &InternalSettings::gainCoreProgramRatioAmount, 0.0f, { 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f } },
    };

    // Every field of the record but the atomic switch appears once in the table above.
    static_assert (sizeof (golden) / sizeof (golden[0]) == (sizeof (InternalSettings) - sizeof (std::atomic<float>)) / sizeof (float));
}

TEST (InternalSettings, DefaultsMatchTheGoldenTable)
{
    // Default construction, with no applyMode call, must yield the defaults column.
    const InternalSettings settings;

    for (const auto& row : golden)
        EXPECT_EQ (settings.*row.field, row.defaultValue) << row.name;

    // The atomic switch has no row, since the table holds only plain float members.
    EXPECT_EQ (settings.balanceMeasurementButton.load(), 0.0f);
}

TEST (InternalSettings, EveryModeWritesItsWholeSet)
{
    for (int mode = 0; mode < 6; ++mode)
    {
        // Start from another mode so that a field a mode forgets to write shows up.
        InternalSettings settings;
        // 5 - mode pairs 0 with 5, 1 with 4 and 2 with 3, so no mode ever starts from itself.
        settings.applyMode (5 - mode);
        // Raised so that the check below shows applyMode puts the switch back to 0.
        settings.balanceMeasurementButton = 1.0f;
        settings.applyMode (mode);

        for (const auto& row : golden)
            EXPECT_EQ (settings.*row.field, row.modes[(size_t) mode]) << row.name << " in mode " << mode;

        EXPECT_EQ (settings.balanceMeasurementButton.load(), 0.0f);
    }
}

TEST (InternalSettings, ModesOutsideTheRangeApplyTheNearestMode)
{
    InternalSettings below, clean, above, striking;
    // -3 and 9 must give exactly Clean's and Striking's values, so the mode index is clamped to 0
    // through 5.
    below.applyMode (-3);
    clean.applyMode (0);
    above.applyMode (9);
    striking.applyMode (5);

    for (const auto& row : golden)
    {
        EXPECT_EQ (below.*row.field, clean.*row.field) << row.name;
        EXPECT_EQ (above.*row.field, striking.*row.field) << row.name;
    }
}

TEST (InternalSettings, SwitchingHotToVibrantKeepsThePreCoreBypassed)
{
    InternalSettings settings;
    // Hot sets limiterDelayDetectionCopy to 0 and gainCoreFixedTimes to 1. Vibrant must overwrite
    // them with 1 and 0 while limiterBypassPreCore stays at the 1 that both modes use.
    settings.applyMode (4);
    settings.applyMode (3);
    EXPECT_EQ (settings.limiterDelayDetectionCopy, 1.0f);
    EXPECT_EQ (settings.gainCoreFixedTimes, 0.0f);
    EXPECT_EQ (settings.limiterBypassPreCore, 1.0f);
}

//==============================================================================
TEST (ReleaseShape, DerivedValuesPerMode)
{
    struct Case { int mode; float shape; bool proportional; float boost; };
    // Modes fall into three families: 0 and below, 1 and 2, and 3 and above, with -2 and 8
    // checking the clamping at each end. Modes 3 to 5 match a default-constructed ReleaseShape.
    const Case cases[] = {
        { -2, 0.17368422f, false, 5.0f }, { 0, 0.17368422f, false, 5.0f },
        { 1, 0.060421053f, true, 5.0f }, { 2, 0.060421053f, true, 5.0f },
        { 3, 1.0f, false, 1.0f }, { 4, 1.0f, false, 1.0f }, { 5, 1.0f, false, 1.0f }, { 8, 1.0f, false, 1.0f },
    };

    for (const auto& c : cases)
    {
        const auto shape = ReleaseShape::forMode (c.mode);
        EXPECT_EQ (shape.releaseShapeFactor, c.shape) << c.mode;
        EXPECT_EQ (shape.releaseProportional, c.proportional) << c.mode;
        EXPECT_EQ (shape.longReleaseBoost, c.boost) << c.mode;
    }

    const ReleaseShape fresh;
    EXPECT_EQ (fresh.releaseShapeFactor, 1.0f);
    EXPECT_FALSE (fresh.releaseProportional);
    EXPECT_EQ (fresh.longReleaseBoost, 1.0f);
}

TEST (ReleaseShape, ReleaseFactorPerModeFamily)
{
    struct Case { int mode; std::array<float, 4> factors; };   // at release 0, 2, 8, 10
    // Modes 3 to 5 give half the release, and 0.05 at release 0. Modes 1 and 2 are those values
    // times their shape 0.060421, and at release 10 also times their boost 5: 5 x 0.060421 x 5 =
    // 1.510526. Clean's values are not a plain multiple of its shape, e.g. 0.215 at release 2
    // against a shape of 0.17368.
    const Case cases[] = {
        { 0, { 0.05f, 0.215f, 0.736053f, 4.548684f } },
        { 1, { 0.003021f, 0.060421f, 0.241684f, 1.510526f } },
        { 2, { 0.003021f, 0.060421f, 0.241684f, 1.510526f } },
        { 3, { 0.05f, 1.0f, 4.0f, 5.0f } },
        { 4, { 0.05f, 1.0f, 4.0f, 5.0f } },
        { 5, { 0.05f, 1.0f, 4.0f, 5.0f } },
    };
    const float releases[] = { 0.0f, 2.0f, 8.0f, 10.0f };

    for (const auto& c : cases)
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR (ReleaseShape::forMode (c.mode).releaseFactor (releases[i]), c.factors[i], 2.0e-6f)
                << "mode " << c.mode << " release " << releases[i];
}

TEST (ReleaseShape, ScaledReleaseTimesAndOddReleaseValues)
{
    const auto clean = ReleaseShape::forMode (0);
    // Clean's gainCoreReleaseMs of 19.39, scaled by its factor 0.215 at release 2, gives 4.16885
    // ms. Vibrant's 185 ms is left as it is because its factor at release 2 is 1.
    EXPECT_NEAR (19.39f * clean.releaseFactor (2.0f), 4.16885f, 1.0e-4f);
    EXPECT_NEAR (185.0f * ReleaseShape::forMode (3).releaseFactor (2.0f), 185.0f, 1.0e-3f);

    // Out of range and non-finite settings.
    EXPECT_EQ (clean.releaseFactor (-4.0f), clean.releaseFactor (0.0f));
    // Just as -4 acts as 0, 25 acts as the top setting 10.
    EXPECT_EQ (clean.releaseFactor (25.0f), clean.releaseFactor (10.0f));
    // NaN must give exactly the factor of 0.1919192 rather than a NaN factor.
    EXPECT_EQ (clean.releaseFactor (std::numeric_limits<float>::quiet_NaN()), clean.releaseFactor (0.1919192f));

    // A nonsense shape falls back to 1 instead of producing a zero or negative release.
    const ReleaseShape broken { -3.0f, false, std::numeric_limits<float>::infinity() };
    // Aggregate order is shape, proportional, boost, so this is a negative shape with an infinite
    // boost.
    EXPECT_NEAR (broken.releaseFactor (2.0f), 1.0f, 1.0e-6f);
}

//==============================================================================
TEST (SettingsConversions, ChoiceIndicesRoundHalfToEven)
{
    using SettingsConversions::choiceIndex;
    // Exact halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4.
    EXPECT_EQ (choiceIndex (2.5f, 6), 2);
    EXPECT_EQ (choiceIndex (3.5f, 6), 4);
    EXPECT_EQ (choiceIndex (0.5f, 6), 0);
    // Results are clamped to 0 through count - 1: with six choices -1 gives 0 and 7.2 gives 5, NaN
    // falls to 0 and +infinity to 5.
    EXPECT_EQ (choiceIndex (-1.0f, 6), 0);
    EXPECT_EQ (choiceIndex (7.2f, 6), 5);
    EXPECT_EQ (choiceIndex (std::numeric_limits<float>::quiet_NaN(), 6), 0);
    EXPECT_EQ (choiceIndex (std::numeric_limits<float>::infinity(), 6), 5);
}

TEST (SettingsConversions, LookaheadAndExtraDelay)
{
    using namespace SettingsConversions;

    // Clean at 48 kHz, 2x.
    const auto lookahead = msToSamples (0.19f, 96000.0);
    EXPECT_EQ (lookahead, 18);
    // 18 + 10 = 28 oversampled samples, which is 14 host samples at a factor of 2.
    EXPECT_EQ (extraDelaySamples (96000.0, 48000.0, lookahead), 10);

    // The delay is a whole number of host samples, and never negative.
    EXPECT_EQ (extraDelaySamples (48000.0, 48000.0, msToSamples (0.3f, 48000.0)), 0);
    EXPECT_EQ (extraDelaySamples (192000.0, 48000.0, 500), 0);
    // At 4x, the extra delay for a 0.19 ms lookahead (about 36 samples) is a multiple of 4, so it
    // spans whole host samples.
    EXPECT_EQ (extraDelaySamples (192000.0, 48000.0, msToSamples (0.19f, 192000.0)) % 4, 0);

    EXPECT_EQ (msToSamples (1.0f, 48000.0), 48);

    // 2x, Clean: 18 + 10 + the pre-limiter's 33 is 30.5 host samples; one more makes it whole.
    EXPECT_EQ (paddingToWholeHostSamples (18 + 10 + 33, 2), 1);
    // The padding is the distance up to the next multiple of the factor. 56 is already 14 x 4, and
    // 124 leaves 4 over a multiple of 8, so 4 more reach 128. At 1x no padding is ever needed.
    EXPECT_EQ (paddingToWholeHostSamples (56, 4), 0);
    EXPECT_EQ (paddingToWholeHostSamples (57 + 67, 8), 4);
    EXPECT_EQ (paddingToWholeHostSamples (31, 1), 0);
}

TEST (SettingsConversions, ClipBlendFadesTowardOneBelowReleasePointOne)
{
    using SettingsConversions::clipBlend;
    // Below release 0.1 the blend moves from the mode's value toward 1. At 0.05, halfway, it is
    // (0.463 + 1) / 2 = 0.7315, and at 0 it is 1. From 0.1 up the mode's value passes through
    // unchanged.
    EXPECT_NEAR (clipBlend (0.463f, 0.05f), 0.7315f, 1.0e-6f);
    EXPECT_EQ (clipBlend (0.463f, 0.0f), 1.0f);
    EXPECT_EQ (clipBlend (0.463f, 0.1f), 0.463f);
    EXPECT_EQ (clipBlend (0.463f, 7.0f), 0.463f);
    // A blend above 1 is clamped to 1.
    EXPECT_EQ (clipBlend (1.7f, 5.0f), 1.0f);
}
