/*
 * A table of six limiter modes and helpers that copy one mode into a LimiterStage, turning
 * milliseconds into seconds or samples. applyMainMode sets the stage's look-ahead, pre core and
 * extra delay, so mainStageDelay is only meaningful after it has run. applyTruePeak writes fixed
 * values and uses no mode.
 */
#pragma once

// The six limiter modes' stage settings, as the processor pushes them at a release setting of
// 2 and no stereo link, for tests and benchmarks that drive a LimiterStage on its own.

#include "dsp/LimiterStage.h"

#include <array>
#include <cmath>

namespace testing_support
{
    // The table below fills these fields by position, so inserting or reordering a field silently
    // shifts every value after it.
    struct LimiterMode
    {
        const char* name;
        float clipBlend, lookaheadMs;
        bool delayDetectionCopy, bypassPreCore;
        float attackMs, releaseMs, kneeDb, ratio, thresholdDb, makeupDb, envelopeBlend;
        bool useLinearRelease;
        float linearReleaseMs;
        bool adaptiveAttack;
        float adaptiveStartMs, adaptiveEndMs;
        bool hold;
        float holdMs;
        bool fixedTimes;
        float fixedAttackMs, fixedReleaseMs;
        bool programRelease;
        float programReleaseScale;
        bool programRatio;
        float programRatioAmount;
        float preAttackMs, preReleaseMs, preKneeDb, preRatio, preMakeupDb;
        bool preRms;
        float preRmsHz, preEnvelopeBlend;
        bool preLinearRelease;
        float preProgramReleaseScale;
        // applyMainMode multiplies the main release, the main linear release, the pre release and
        // the pre linear release by this factor; no other time is scaled.
        float releaseFactor; // the release scaling at release setting 2
    };

    inline const std::array<LimiterMode, 6>& limiterModes()
    {
        // A function-local static, built once on the first call and shared by every caller after
        // that.
        static const std::array<LimiterMode, 6> modes { {
            { "Clean", 0.0f, 0.19f, false, false, 0.0f, 19.39f, 6.0f, 102.6f, 0.0f, 0.0f, 0.03f, true, 61.61f, false, 0.0f, 0.0f,
              true, 0.002f, false, 0.17f, 3.28f, true, 0.1f, false, 0.0f,
              0.97f, 39.9f, 4.66f, 16.66f, 0.0f, false, 1000.0f, 0.5f, true, 0.4f, 0.215f },
            { "Open", 0.0f, 0.17f, false, false, 0.39999998f, 3.7099998f, 6.0f, 102.6f, -1.3411045e-07f, -1.3411045e-07f, 0.0f, false, 339.46f, false, 0.0f, 0.0f,
              false, 1.644f, false, 0.0f, 1000.0f, true, 0.099999994f, false, 1.0f,
              0.78f, 47.96f, 6.25f, 3.76f, -1.3411045e-07f, true, 1000.0f, 0.0f, false, 30.0f, 0.060421053f },
            { "Vivid", 1.0f, 0.17f, false, false, 0.0f, 3.7099998f, 6.0f, 102.6f, -1.3411045e-07f, -1.3411045e-07f, 0.0f, false, 339.46f, false, 0.0f, 0.0f,
              true, 1.644f, true, 0.0f, 1000.0f, true, 0.099999994f, true, 1.0f,
              0.78f, 47.96f, 6.0f, 3.76f, -1.3411045e-07f, true, 999.99994f, 0.0f, true, 30.0f, 0.060421053f },
            { "Vibrant", 0.038f, 0.3f, true, true, 5.86f, 185.0f, 1.0f, 91.75f, 0.0f, 0.0f, 0.5f, false, 70.0f, true, 5.89f, 5.33f,
              false, 10.0f, false, 2.0f, 100.0f, false, 1.0f, false, 0.0f,
              0.97f, 39.9f, 4.66f, 16.66f, 0.0f, false, 1000.0f, 0.5f, true, 0.4f, 1.0f },
            { "Hot", 0.109f, 0.3f, false, true, 5.86f, 88.8f, 1.0f, 91.75f, 0.0f, 0.0f, 0.25f, false, 70.0f, true, 5.89f, 5.3f,
              false, 10.0f, true, 1.5f, 100.0f, false, 0.66f, false, 0.0f,
              0.97f, 39.9f, 4.66f, 16.66f, 0.0f, false, 1000.0f, 0.5f, true, 0.4f, 1.0f },
            { "Striking", 0.463f, 0.3f, false, true, 5.86f, 88.8f, 1.0f, 91.75f, 0.0f, 0.0f, 0.15f, false, 660.25f, true, 5.76f, 5.26f,
              false, 10.0f, true, 1.5f, 100.0f, false, 0.66f, false, 0.0f,
              0.97f, 39.9f, 4.66f, 16.66f, 0.0f, false, 1000.0f, 0.5f, true, 0.4f, 1.0f },
        } };

        return modes;
    }

    // Truncates toward zero. For example, 0.19 ms at 192000 Hz is 36.48, which becomes 36 samples.
    inline int samplesFor (float ms, double rate)   { return (int) (ms / 1000.0f * (float) rate); }

    /** Writes a mode into a main limiter stage running at oversampledRate for a host at hostRate. */
    inline void applyMainMode (LimiterStage& stage, const LimiterMode& m, double hostRate, double oversampledRate)
    {
        const auto h = m.releaseFactor;

        stage.linkAmount = 0.0f;
        // The main look-ahead is counted at the oversampled rate, not the host rate.
        stage.lookaheadSamples = samplesFor (m.lookaheadMs, oversampledRate);
        stage.delayDetectionCopy = m.delayDetectionCopy;
        stage.clipBlend = m.clipBlend;
        stage.bypassPreCore = m.bypassPreCore;

        auto& g = stage.gainCore;
        // Attack and release are passed in seconds. The threshold comes from the mode here, while
        // the pre core below always gets -2.
        g.setParameters (m.attackMs / 1000.0f, m.releaseMs / 1000.0f * h, m.kneeDb, m.ratio, m.thresholdDb, 0.0f, m.makeupDb, false, 1000.0f);
        g.envelopeBlend = m.envelopeBlend;
        g.adaptiveAttack = m.adaptiveAttack;
        g.adaptiveAttackStartSeconds = m.adaptiveStartMs / 1000.0f;
        g.adaptiveAttackEndSeconds = m.adaptiveEndMs / 1000.0f;
        g.adaptiveRampToFastSeconds = 0.1f;
        g.adaptiveRampToSlowSeconds = 0.2f;
        g.useLinearRelease = m.useLinearRelease;
        g.linearReleaseSeconds = m.linearReleaseMs / 1000.0f * h;
        g.programReleaseScale = m.programReleaseScale;
        g.programRelease = m.programRelease;
        g.holdEnabled = m.hold;
        g.holdSeconds = m.holdMs / 1000.0f;
        g.fixedTimesAboveThreshold = m.fixedTimes;
        g.fixedAttackMs = m.fixedAttackMs;
        g.fixedReleaseMs = m.fixedReleaseMs;
        g.programRatio = m.programRatio;
        g.programRatioAmount = m.programRatioAmount;

        auto& p = stage.preCore;
        // The pre core's look-ahead is 0.35 ms for every mode, whatever the mode's own look-ahead.
        p.lookaheadSamples = samplesFor (0.35f, oversampledRate);
        p.setParameters (m.preAttackMs / 1000.0f, m.preReleaseMs / 1000.0f * h, m.preKneeDb, m.preRatio, -2.0f, 0.0f, m.preMakeupDb, false, 1000.0f);
        p.setRmsDetection (m.preRms, m.preRmsHz);
        p.envelopeBlend = m.preEnvelopeBlend;
        p.adaptiveAttack = false;
        p.useLinearRelease = m.preLinearRelease;
        // The pre linear release is a fixed 51.32 ms scaled by the release factor, not taken from
        // the mode.
        p.linearReleaseSeconds = h * (51.32f / 1000.0f);
        p.programReleaseScale = m.preProgramReleaseScale;
        p.programRelease = true;

        // The extra delay tops the look-ahead up toward 0.3 ms in whole host samples.
        const auto factor = juce::jmax (1, juce::roundToInt (oversampledRate / juce::jmax (hostRate, 1.0)));
        // Worked example at 48000 Hz host and 192000 Hz oversampled: factor is 4. Clean's
        // 36-sample look-ahead falls 21 short of 57, and 21/4 rounds to 5, giving 20 extra
        // samples. The 0.3 ms modes get 57 samples of look-ahead, so their shortfall and extra
        // delay are 0.
        const auto shortfall = juce::jmax (0, (int) (oversampledRate * 0.00030000001192092895) - stage.lookaheadSamples);
        stage.extraDelaySamples = juce::jmax (0, factor * (int) std::nearbyint ((double) shortfall / factor));
    }

    /** Writes the true-peak settings into a stage prepared at hostRate with oversampling. */
    inline void applyTruePeak (LimiterStage& stage, double hostRate, int channels)
    {
        // Only a mono stage is fully linked. Any other channel count gets no link.
        stage.linkAmount = channels == 1 ? 1.0f : 0.0f;
        // Unlike the main stage, the look-ahead is counted at the host rate: 1 ms at 48000 Hz is
        // 48 samples.
        stage.lookaheadSamples = samplesFor (1.0f, hostRate);

        auto& g = stage.gainCore;
        g.setParameters (0.001f, 0.00982f, 0.0f, 1000.0f, 0.0f, 1.0f, -0.1f, false, 1000.0f);
        g.envelopeBlend = 0.42f;
        g.adaptiveAttack = false;
        g.holdEnabled = true;
        // Instant attack above threshold, together with a 1 ms hold, lets the gain drop at once
        // and then wait before releasing.
        g.instantAttackAboveThreshold = true;
        g.holdSeconds = 0.001f;
    }

    /** The delay a main stage puts on its audio, in samples at its own rate. */
    inline int mainStageDelay (const LimiterStage& stage)
    {
        // A negative pre-core look-ahead counts as none. For the Clean example above this is 67 +
        // 20 + 36 = 123 samples.
        return juce::jmax (0, stage.preCore.lookaheadSamples) + stage.extraDelaySamples + stage.lookaheadSamples;
    }
}
