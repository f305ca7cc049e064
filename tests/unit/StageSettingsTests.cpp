/*
 * Checks what CorvaneAudioProcessor hands its limiter stages after prepare or updateDspSettings.
 * The fixture sets parameters through ProcessorTestHost and then reads the limiter cores' fields
 * directly. The tests cover the main limiter's times, clip blend and delays per mode against a
 * table of expected values, and the true-peak stage's fixed settings and link. They also cover the
 * clip blend at releases below 0.1, and the assistant's override table, which shadows host values
 * until overridesActive is cleared.
 */
#include "ProcessorTestHost.h"

namespace
{
    /** What one mode hands the main limiter at 48 kHz, 2x oversampling and release 2. */
    struct MainLimiterGolden
    {
        // Name used only in failure messages; rows are read by the mode number, so their order
        // must follow modeChoice from 0 to 5.
        const char* mode;
        // Times in milliseconds; the test divides them by 1000 to compare with the cores' seconds.
        double gainReleaseMs, gainLinearReleaseMs, preReleaseMs, preLinearReleaseMs;
        float clipBlend;
        int lookahead, extraDelay;
        bool bypassPreCore;
    };

    // Release factor at setting 2: Clean 0.215, Open and Vivid 0.060421, the others 1. The extra
    // delay is 0.3 ms less the look-ahead in whole host samples (Clean 10, Open and Vivid 12,
    // the rest 0) plus one sample that makes look-ahead, extra delay and the pre-limiter's 33
    // samples a whole number of host samples.
    const MainLimiterGolden mainGolden[] = {
        { "Clean",    4.16885,   13.24615,  8.5785,   11.03380, 0.0f,   18, 11, false },
        { "Open",     0.2241621, 20.51053,  2.897794,  3.100808, 0.0f,   16, 13, false },
        { "Vivid",    0.2241621, 20.51053,  2.897794,  3.100808, 1.0f,   16, 13, false },
        { "Vibrant",  185.0,     70.0,      39.9,     51.32,    0.038f, 28, 1,  true },
        { "Hot",      88.8,      70.0,      39.9,     51.32,    0.109f, 28, 1,  true },
        { "Striking", 88.8,      660.25,    39.9,     51.32,    0.463f, 28, 1,  true },
    };
}

class StageSettingsTest : public MessageLoopTest
{
protected:
    CorvaneAudioProcessor processor;
    ProcessorTestHost host { processor };
};

TEST_F (StageSettingsTest, EveryModeHandsTheMainLimiterItsGoldenSettings)
{
    // Six passes, one per row of mainGolden; each sets the mode and oversampling value 1 before
    // prepare, since prepare is where the stages receive their settings.
    for (int mode = 0; mode < 6; ++mode)
    {
        const auto& golden = mainGolden[mode];
        host.set ("modeChoice", (float) mode);
        host.set ("oversampling", 1.0f);
        host.prepare (48000.0, 256);

        const auto& limiter = processor.mainLimiter;
        const auto& gain = limiter.gainCore;
        const auto& pre = limiter.preCore;
        const auto tolerance = 1.0e-4 * 1.0e-3;   // 0.1 microseconds

        // The tolerance is 1e-7 seconds, so the table's five-digit millisecond values must match
        // closely.
        EXPECT_NEAR (gain.releaseSeconds, golden.gainReleaseMs / 1000.0, tolerance) << golden.mode;
        EXPECT_NEAR (gain.linearReleaseSeconds, golden.gainLinearReleaseMs / 1000.0, tolerance) << golden.mode;
        EXPECT_NEAR (pre.releaseSeconds, golden.preReleaseMs / 1000.0, tolerance) << golden.mode;
        EXPECT_NEAR (pre.linearReleaseSeconds, golden.preLinearReleaseMs / 1000.0, tolerance) << golden.mode;
        EXPECT_EQ (limiter.clipBlend, golden.clipBlend) << golden.mode;
        EXPECT_EQ (limiter.lookaheadSamples, golden.lookahead) << golden.mode;
        EXPECT_EQ (limiter.extraDelaySamples, golden.extraDelay) << golden.mode;
        EXPECT_EQ (pre.lookaheadSamples, 33) << golden.mode;
        EXPECT_EQ (limiter.bypassPreCore, golden.bypassPreCore) << golden.mode;

        // Values handed over as they stand, not scaled by the release.
        const auto& s = processor.internalSettings;
        // Attack, hold and fixed release come straight from internalSettings, so changing release
        // must not move them.
        EXPECT_FLOAT_EQ ((float) gain.attackSeconds, s.gainCoreAttackMs / 1000.0f) << golden.mode;
        EXPECT_FLOAT_EQ (gain.holdSeconds, s.gainCoreHoldMs / 1000.0f) << golden.mode;
        EXPECT_FLOAT_EQ (gain.adaptiveRampToSlowSeconds, 0.2f) << golden.mode;
        EXPECT_EQ (gain.fixedReleaseMs, s.gainCoreFixedReleaseMs) << golden.mode;
        EXPECT_EQ (gain.rmsDetection, false) << golden.mode;
        EXPECT_EQ (pre.rmsDetection, s.preCoreRmsDetection != 0.0f) << golden.mode;
        EXPECT_EQ (gain.rangeDb, 1000.0) << golden.mode;
        EXPECT_FLOAT_EQ ((float) pre.thresholdDb, -2.0f) << golden.mode;
    }
}

TEST_F (StageSettingsTest, TruePeakStageKeepsItsOwnTimesAndLink)
{
    struct Case { int channels; float stereoLink; float expectedLink; };

    // Stereo at link 0 and 100, then mono at 30: the true-peak stage's own link is 0 in stereo
    // whatever stereoLink says, and 1 in mono.
    for (const auto& c : { Case { 2, 0.0f, 0.0f }, Case { 2, 100.0f, 0.0f }, Case { 1, 30.0f, 1.0f } })
    {
        host.set ("stereoLink", c.stereoLink);
        // Release 9 would show any scaling of the true-peak times by release; the expected release
        // stays 0.00982 s.
        host.set ("release", 9.0f);
        host.prepare (48000.0, 256, c.channels);

        const auto& tp = processor.truePeakLimiter;
        EXPECT_EQ (tp.linkAmount, c.expectedLink) << c.channels << " channels, link " << c.stereoLink;
        EXPECT_EQ (tp.lookaheadSamples, 48);
        EXPECT_FLOAT_EQ ((float) tp.gainCore.attackSeconds, 0.001f);
        EXPECT_FLOAT_EQ ((float) tp.gainCore.releaseSeconds, 0.00982f);   // never scaled by the release
        EXPECT_EQ (tp.gainCore.ratio, 1000.0);
        EXPECT_EQ (tp.gainCore.kneeDb, 0.0);
        EXPECT_EQ (tp.gainCore.stereoLink, 1.0);
        EXPECT_FLOAT_EQ ((float) tp.gainCore.makeupDb, -0.1f);
        EXPECT_FLOAT_EQ (tp.gainCore.envelopeBlend, 0.42f);
        EXPECT_FLOAT_EQ (tp.gainCore.holdSeconds, 0.001f);
        EXPECT_TRUE (tp.gainCore.holdEnabled);
        EXPECT_TRUE (tp.gainCore.instantAttackAboveThreshold);
        EXPECT_FALSE (tp.gainCore.adaptiveAttack);

        // The main stage and both of its cores follow "stereoLink".
        EXPECT_FLOAT_EQ (processor.mainLimiter.linkAmount, c.stereoLink / 100.0f);
        EXPECT_FLOAT_EQ ((float) processor.mainLimiter.gainCore.stereoLink, c.stereoLink / 100.0f);
        EXPECT_FLOAT_EQ ((float) processor.mainLimiter.preCore.stereoLink, c.stereoLink / 100.0f);
    }
}

TEST_F (StageSettingsTest, ReleaseBelowPointOneFadesTheClipBlendTowardOne)
{
    host.set ("modeChoice", 5.0f);   // Striking
    host.prepare (48000.0, 256);

    struct Case { float release, clipBlend; };
    // Below release 0.1 the blend moves linearly from 1 toward Striking's 0.463. At 0.05 it is
    // halfway, (1 + 0.463) / 2 = 0.7315. At 0.1 and above it stays 0.463.
    for (const auto& c : { Case { 0.05f, 0.7315f }, Case { 0.0f, 1.0f }, Case { 0.1f, 0.463f }, Case { 7.0f, 0.463f } })
    {
        host.set ("release", c.release);
        // updateDspSettings pushes the new release to the stages without another prepare.
        processor.updateDspSettings();
        EXPECT_NEAR (processor.mainLimiter.clipBlend, c.clipBlend, 1.0e-6f) << c.release;
    }
}

TEST_F (StageSettingsTest, OverriddenValuesShadowTheHostUntilTheTableIsOff)
{
    host.set ("modeChoice", 3.0f);   // Vibrant: release factor = release / 2
    host.prepare (48000.0, 256);

    // captureOverrides takes the current values into the table before single entries are replaced;
    // from then on the host's later changes are not used.
    processor.assistant.captureOverrides();
    processor.assistant.setOverrideValue ("stereoLink", 40.0f);
    processor.assistant.setOverrideValue ("weight", 5.0f);
    host.set ("release", 8.0f);
    host.set ("stereoLink", 100.0f);
    processor.updateDspSettings();

    // Vibrant at release 2 gives 185 ms, as in mainGolden; the captured release 2 wins over the
    // host's 8.
    EXPECT_NEAR (processor.mainLimiter.gainCore.releaseSeconds, 0.185, 1.0e-7);   // still release 2
    EXPECT_FLOAT_EQ (processor.mainLimiter.linkAmount, 0.4f);
    // An override of 5 for weight appears as weightAmount 13, so the stage derives its amount from
    // the value rather than taking it as it stands.
    EXPECT_FLOAT_EQ (processor.weightStage.weightAmount, 13.0f);

    processor.assistant.overridesActive = false;
    processor.updateDspSettings();

    // With overrides off, release 8 comes from the host: Vibrant's factor release / 2 goes from 1
    // to 4, so 185 ms becomes 740 ms.
    EXPECT_NEAR (processor.mainLimiter.gainCore.releaseSeconds, 0.185 * 4.0, 1.0e-6);
    // The host's stereoLink 100 now gives full link 1.0 instead of the overridden 0.4.
    EXPECT_FLOAT_EQ (processor.mainLimiter.linkAmount, 1.0f);
}
