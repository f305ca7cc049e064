#include "dsp/LimiterCore.h"
#include "AllocationCounter.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    constexpr int rate = 48000;

    float gainForDb (double db)   { return (float) std::pow (10.0, db / 20.0); }
    double dbOf (float inverse)   { return 20.0 * std::log10 ((double) inverse); }

    /** A core with instant attack, no adaptive glide and no knee: the decibel follower jumps
        to the static curve's target, so single samples read the curve directly. */
    void makeInstant (LimiterCore& core, int channels = 1, int maxBlock = 4096)
    {
        core.adaptiveAttack = false;
        core.setParameters (0.0f, 0.05f, 0.0f, 1.0e9f, 0.0f, 0.0f, 0.0f, false, 1000.0f);
        core.prepare (rate, channels, maxBlock);
    }

    juce::AudioBuffer<float> constant (int channels, int length, float value)
    {
        juce::AudioBuffer<float> buffer (channels, length);

        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, length);

        return buffer;
    }

    /** Two channels of uniform noise within +-peak, from a seeded generator. */
    juce::AudioBuffer<float> stereoNoise (int length, int seed, float peak)
    {
        juce::AudioBuffer<float> buffer (2, length);
        juce::Random random (seed);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * peak);

        return buffer;
    }
}

TEST (LimiterCore, StaticCurveTable)
{
    struct Case
    {
        const char* name;
        double thresholdDb, ratio, kneeDb, inputDb;
        bool negative = false;
        double expectedReductionDb;
        std::function<void (LimiterCore&)> extra = {};
    };

    const Case cases[] = {
        { "below threshold, hard knee", 0, 10, 0, -6, false, 0.0 },
        { "6 dB over at ratio 2", 0, 2, 0, 6, false, 3.0 },
        { "negative samples measure their magnitude", 0, 2, 0, 6, true, 3.0 },
        { "threshold moves the curve", -10, 4, 0, -4, false, 4.5 },
        { "knee 2 at the threshold", 0, 1.0e9, 2, 0, false, 0.25 },
        { "knee 2 inside", 0, 1.0e9, 2, 0.5, false, 0.5625 },
        { "knee 2 at its lower edge", 0, 1.0e9, 2, -1, false, 0.0 },
        { "knee 2 at its upper edge", 0, 1.0e9, 2, 1, false, 1.0 },
        { "ratio 1 never reduces", 0, 1, 0, 12, false, 0.0 },
        { "programme ratio heads for 1000", 0, 2, 0, 6, false, 6.0 * (1.0 - 1.0 / (2.0 + 998.0 * (1.0 - std::exp (-1.0)))),
          [] (LimiterCore& c) { c.programRatio = true; c.programRatioAmount = 1.0f; } },
        { "programme ratio is left alone below threshold", 0, 2, 0, -3, false, 0.0,
          [] (LimiterCore& c) { c.programRatio = true; c.programRatioAmount = 1.0f; } },
        { "makeup raises the output", 0, 10, 0, -20, false, -1.0,
          [] (LimiterCore& c) { c.makeupDb = 1.0; } },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        LimiterCore core;
        makeInstant (core);
        core.ratio = test.ratio;
        core.thresholdDb = test.thresholdDb;
        core.kneeDb = test.kneeDb;

        if (test.extra)
            test.extra (core);

        auto buffer = constant (1, 1, (test.negative ? -1.0f : 1.0f) * gainForDb (test.inputDb));
        core.computeBlockGains (juce::dsp::AudioBlock<float> (buffer));
        EXPECT_NEAR (dbOf (buffer.getSample (0, 0)), test.expectedReductionDb, 1.0e-5);
    }
}

TEST (LimiterCore, BelowThresholdLeavesAudioUntouched)
{
    LimiterCore core;
    makeInstant (core, 2);
    core.ratio = 10.0;

    juce::AudioBuffer<float> buffer (2, 512), gains (2, 512);
    juce::Random random (3);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, random.nextFloat() * 1.8f - 0.9f);

    juce::AudioBuffer<float> original (buffer);
    juce::dsp::AudioBlock<float> gainBlock (gains);
    core.process (juce::dsp::AudioBlock<float> (buffer), 512, &gainBlock);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
        {
            EXPECT_EQ (gains.getSample (c, i), 1.0f);
            EXPECT_EQ (buffer.getSample (c, i), original.getSample (c, i));
        }
}

TEST (LimiterCore, RmsDetectorReadsTheMeanSquare)
{
    // A full-scale sine reads -3.01 dB RMS (a mean of magnitudes would read -3.92 dB).
    LimiterCore core;
    makeInstant (core);
    core.thresholdDb = -10.0;
    core.setRmsDetection (true, 5.0f);

    const int length = rate;
    juce::AudioBuffer<float> buffer (1, length);

    for (int i = 0; i < length; ++i)
        buffer.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));

    core.computeBlockGains (juce::dsp::AudioBlock<float> (buffer));
    EXPECT_NEAR (dbOf (buffer.getSample (0, length - 1)), 10.0 - 3.0103, 0.05);
}

//==============================================================================
namespace
{
    /** One follower timing: the stimulus starts an event at eventSample; the decibel follower
        (read from the inverse gains) must cross 1/e of the way from `from` to `to` after
        expectedSamples updates. */
    struct TimingCase
    {
        const char* name;
        std::function<void (LimiterCore&)> configure;
        std::function<float (int)> stimulus;
        int channels, channel, eventSample;
        double from, to, expectedSamples;
    };

    int samplesToCrossing (const TimingCase& test)
    {
        LimiterCore core;
        makeInstant (core, test.channels, 8192);
        core.thresholdDb = -20.0;
        test.configure (core);

        const int length = 4096;
        juce::AudioBuffer<float> buffer (test.channels, length);

        for (int c = 0; c < test.channels; ++c)
            for (int i = 0; i < length; ++i)
                buffer.setSample (c, i, test.stimulus (i));

        core.computeBlockGains (juce::dsp::AudioBlock<float> (buffer));

        const auto level = test.to + (test.from - test.to) / std::exp (1.0);
        const auto rising = test.to > test.from;

        for (int i = test.eventSample; i < length; ++i)
        {
            const auto db = dbOf (buffer.getSample (test.channel, i));

            if (rising ? db >= level : db <= level)
                return i - test.eventSample + 1;
        }

        return -1;
    }

    float loudFirstSample (int i)   { return i == 0 ? 1.0f : 0.0f; }
}

TEST (LimiterCore, FollowerTimesCrossOneOverEWithinASample)
{
    const double reduction = 20.0; // 0 dBFS into a -20 dB threshold at ratio 1e9

    const TimingCase cases[] = {
        { "attack 1 ms", [] (LimiterCore& c) { c.attackSeconds = 0.001; },
          [] (int) { return 1.0f; }, 1, 0, 0, 0.0, reduction, 48.0 },
        { "release 2 ms", [] (LimiterCore& c) { c.releaseSeconds = 0.002; },
          loudFirstSample, 1, 0, 1, reduction, 0.0, 96.0 },
        // 48.48 hold samples: the counter stays below them for 48 samples after the peak.
        { "hold freezes the release first", [] (LimiterCore& c)
          { c.releaseSeconds = 0.002; c.holdEnabled = true; c.holdSeconds = 0.00101f; },
          loudFirstSample, 1, 0, 1, reduction, 0.0, 48.0 + 96.0 },
        { "both channels advance the shared hold counter", [] (LimiterCore& c)
          { c.releaseSeconds = 0.002; c.holdEnabled = true; c.holdSeconds = 0.00101f; },
          loudFirstSample, 2, 1, 1, reduction, 0.0, 24.0 + 96.0 },
        { "fixed attack above threshold", [] (LimiterCore& c)
          { c.attackSeconds = 0.005; c.fixedTimesAboveThreshold = true; c.fixedAttackMs = 0.5f; },
          [] (int) { return 1.0f; }, 1, 0, 0, 0.0, reduction, 24.0 },
        { "fixed release above threshold", [] (LimiterCore& c)
          { c.releaseSeconds = 0.05; c.fixedTimesAboveThreshold = true; c.fixedAttackMs = 0.0f; c.fixedReleaseMs = 2.0f; },
          [] (int i) { return i < 200 ? 1.0f : gainForDb (-10.0); }, 1, 0, 200, reduction, 10.0, 96.0 },
        { "fixed release gives way to the normal release below threshold", [] (LimiterCore& c)
          { c.releaseSeconds = 0.002; c.fixedTimesAboveThreshold = true; c.fixedAttackMs = 0.0f; c.fixedReleaseMs = 50.0f; },
          loudFirstSample, 1, 0, 1, reduction, 0.0, 96.0 },
        // Release 10 ms, scale 0.4 from 5 dB: the stretch 0.4 D makes the follower fall
        // linearly to 2.5 dB in 480 samples, then exponentially: 480 (2 - ln 2) samples in all.
        { "programme release", [] (LimiterCore& c)
          { c.thresholdDb = -5.0; c.releaseSeconds = 0.01; c.programRelease = true; c.programReleaseScale = 0.4f; },
          loudFirstSample, 1, 0, 1, 5.0, 0.0, 480.0 * (2.0 - std::log (2.0)) },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        EXPECT_NEAR (samplesToCrossing (test), test.expectedSamples, 1.0);
    }
}

TEST (LimiterCore, AdaptiveAttackGlidesBetweenItsBounds)
{
    // Starting from the slow coefficient, a sustained overshoot walks the shared coefficient
    // down to the fast one over the ramp time; the follower therefore speeds up as it goes.
    LimiterCore core;
    core.setParameters (0.0f, 0.05f, 0.0f, 1.0e9f, -20.0f, 0.0f, 0.0f, false, 1000.0f);
    core.adaptiveAttack = true;
    core.adaptiveAttackStartSeconds = 0.01f;
    core.adaptiveAttackEndSeconds = 0.001f;
    core.adaptiveRampToFastSeconds = 0.002f;
    core.prepare (rate, 1, 4096);

    auto buffer = constant (1, 2048, 1.0f);
    core.computeBlockGains (juce::dsp::AudioBlock<float> (buffer));

    // After the 96-sample ramp the follower approaches 20 dB with the 1 ms coefficient:
    // each further sample closes 1 - exp(-1/48) of the remaining distance.
    const auto remaining = [&] (int i) { return 20.0 - dbOf (buffer.getSample (0, i)); };
    EXPECT_NEAR (remaining (201) / remaining (200), std::exp (-1.0 / 48.0), 1.0e-4);
    // Early on it is still much slower than the fast end.
    EXPECT_GT (remaining (1) / remaining (0), std::exp (-1.0 / 48.0) + 0.01);
}

TEST (LimiterCore, LookaheadDelaysAudioAheadOfItsGains)
{
    LimiterCore core;
    makeInstant (core);
    core.releaseSeconds = 0.01;
    core.lookaheadSamples = 64;
    core.prepare (rate, 1, 256);

    juce::AudioBuffer<float> buffer (1, 256), gains (1, 256);
    buffer.clear();
    buffer.setSample (0, 0, 4.0f);
    juce::dsp::AudioBlock<float> gainBlock (gains);
    core.process (juce::dsp::AudioBlock<float> (buffer), 256, &gainBlock);

    // The impulse leaves at sample 64, divided by the gain computed from input sample 64,
    // after the followers had 64 samples to react to it.
    EXPECT_NEAR (dbOf (gains.getSample (0, 0)), 12.04, 0.01);
    EXPECT_LT (gains.getSample (0, 64), gains.getSample (0, 0));

    for (int i = 0; i < 256; ++i)
        EXPECT_EQ (buffer.getSample (0, i), i == 64 ? 4.0f / gains.getSample (0, 64) : 0.0f) << i;
}

TEST (LimiterCore, LongBlocksMatchPreparedSizeBlocksWithoutAllocating)
{
    // The look-ahead path works through a buffer sized by prepare, however long the block.
    const int length = 20000;
    auto input = stereoNoise (length, 11, 4.0f);

    const auto run = [&] (int blockSize, int preparedSize, long& allocations)
    {
        LimiterCore core;
        makeInstant (core, 2, preparedSize);
        core.attackSeconds = 0.0005;
        core.stereoLink = 0.5;
        core.lookaheadSamples = 32;
        core.setRmsDetection (true, 1000.0f);

        juce::AudioBuffer<float> audio (input), gains (2, length);
        juce::dsp::AudioBlock<float> audioBlock (audio), gainBlock (gains);
        testing_support::ScopedAllocationCounter counter;

        for (int start = 0; start < length; start += blockSize)
        {
            const auto n = juce::jmin (blockSize, length - start);
            auto gainPart = gainBlock.getSubBlock ((size_t) start, (size_t) n);
            core.process (audioBlock.getSubBlock ((size_t) start, (size_t) n), n, &gainPart);
        }

        allocations = counter.count();
        return std::make_pair (std::move (audio), std::move (gains));
    };

    long smallAllocations = 0, longAllocations = 0;
    const auto small = run (100, 100, smallAllocations);
    const auto whole = run (length, 512, longAllocations);

    EXPECT_EQ (smallAllocations, 0);
    EXPECT_EQ (longAllocations, 0);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
        {
            ASSERT_EQ (whole.first.getSample (c, i), small.first.getSample (c, i)) << c << " " << i;
            ASSERT_EQ (whole.second.getSample (c, i), small.second.getSample (c, i)) << c << " " << i;
        }
}

TEST (LimiterCore, StereoLinkPullsTowardTheLouderChannel)
{
    for (const double link : { 0.0, 0.5, 1.0 })
    {
        SCOPED_TRACE (link);
        LimiterCore core;
        makeInstant (core, 2);
        core.stereoLink = link;

        juce::AudioBuffer<float> buffer (2, 1);
        buffer.setSample (0, 0, gainForDb (12.0));
        buffer.setSample (1, 0, gainForDb (3.0));
        core.computeBlockGains (juce::dsp::AudioBlock<float> (buffer));

        const auto loud = gainForDb (12.0), quiet = gainForDb (3.0);
        EXPECT_NEAR (buffer.getSample (0, 0), loud, 1.0e-4);
        EXPECT_NEAR (buffer.getSample (1, 0), (1.0 - link) * quiet + link * loud, 1.0e-4);
    }
}

TEST (LimiterCore, ChannelsBeyondThePreparedCountAreLeftAlone)
{
    LimiterCore core;
    makeInstant (core, 1);

    auto buffer = constant (2, 16, 4.0f);
    core.computeBlockGains (juce::dsp::AudioBlock<float> (buffer));

    EXPECT_NEAR (dbOf (buffer.getSample (0, 15)), 12.04, 0.01);
    EXPECT_EQ (buffer.getSample (1, 15), 4.0f);
}

TEST (LimiterCore, EnvelopeBlendStartsFromSilenceAfterReset)
{
    // Both followers start at 0: the linear one reads -100 dB, so with a blend the first
    // inverse gains lie below 1 and process raises the level until it has risen to 1.
    LimiterCore core;
    makeInstant (core);
    core.attackSeconds = 0.001;
    core.thresholdDb = 0.0;
    core.envelopeBlend = 0.5f;
    core.reset();

    auto buffer = constant (1, 4800, 0.1f);
    core.process (juce::dsp::AudioBlock<float> (buffer), 4800, nullptr);

    EXPECT_GT (buffer.getSample (0, 0), 0.1f);
    EXPECT_GT (buffer.getSample (0, 0), buffer.getSample (0, 100));
    EXPECT_NEAR (buffer.getSample (0, 4799), 0.1f, 1.0e-6f);
}

TEST (LimiterCore, BasicComputerBoostsQuietSignalsUpToItsRange)
{
    LimiterCore core;
    core.setParameters (0.001f, 0.01f, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, false, 4.5f);
    core.prepare (rate, 2, 4096);

    juce::AudioBuffer<float> buffer (2, 4096);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), gainForDb (-20.0), 4096);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), gainForDb (-3.0), 4096);
    core.computeGainsBasic (juce::dsp::AudioBlock<float> (buffer));

    // -20 dB against a 0 dB threshold at ratio 2 asks for 10 dB, capped at the 4.5 dB range.
    EXPECT_NEAR (buffer.getSample (0, 4095), gainForDb (-4.5), 1.0e-5);
    EXPECT_NEAR (buffer.getSample (1, 4095), gainForDb (-1.5), 1.0e-5);

    // Its times are a tenth of the given ones: the boost builds with the 10 ms release as
    // a 48-sample time constant.
    core.reset();
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), gainForDb (-20.0), 4096);
    core.computeGainsBasic (juce::dsp::AudioBlock<float> (buffer.getArrayOfWritePointers(), 1, 48));
    EXPECT_NEAR (dbOf (buffer.getSample (0, 47)), -4.5 * (1.0 - std::exp (-1.0)), 0.01);
}

TEST (LimiterCore, NonFiniteSamplesDoNotFreezeTheFollowers)
{
    for (const bool rms : { false, true })
    {
        SCOPED_TRACE (rms);
        LimiterCore core;
        makeInstant (core);
        core.thresholdDb = -20.0;
        core.setRmsDetection (rms, 1000.0f);

        auto buffer = constant (1, 2000, 1.0f);
        buffer.setSample (0, 10, std::numeric_limits<float>::infinity());
        buffer.setSample (0, 11, std::numeric_limits<float>::quiet_NaN());
        core.computeBlockGains (juce::dsp::AudioBlock<float> (buffer));

        for (int i = 0; i < 2000; ++i)
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, i))) << i;

        EXPECT_NEAR (dbOf (buffer.getSample (0, 1999)), 20.0, 0.01);
    }
}

// Gains found from a separate input (into a gain block, or straight into the look-ahead path's
// gain output) are those the core finds when it replaces a copy of the input in place.
TEST (LimiterCore, GainsFromASeparateInputMatchGainsFoundInPlace)
{
    const int length = 3000;
    auto input = stereoNoise (length, 5, 3.0f);

    auto makeCore = [] (LimiterCore& core, int lookahead)
    {
        makeInstant (core, 2, 1024);
        core.attackSeconds = 0.0005;
        core.stereoLink = 0.5;
        core.programRelease = true;
        core.programReleaseScale = 30.0f;
        core.lookaheadSamples = lookahead;
        core.setRmsDetection (true, 1000.0f);
    };

    LimiterCore inPlace, separate;
    makeCore (inPlace, 0);
    makeCore (separate, 0);

    auto expected = input;
    juce::AudioBuffer<float> gains (2, length);
    inPlace.computeBlockGains (juce::dsp::AudioBlock<float> (expected));
    separate.computeBlockGains (juce::dsp::AudioBlock<float> (input), juce::dsp::AudioBlock<float> (gains));

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (gains.getSample (c, i), expected.getSample (c, i)) << c << " " << i;

    // The look-ahead path: a gain output for every channel is written directly, one for the first
    // channel only through the work buffer; the audio and the gains agree either way.
    LimiterCore direct, buffered;
    makeCore (direct, 40);
    makeCore (buffered, 40);
    auto directAudio = input, bufferedAudio = input;
    juce::AudioBuffer<float> directGains (2, length), bufferedGains (1, length);
    juce::dsp::AudioBlock<float> directGainBlock (directGains), bufferedGainBlock (bufferedGains);
    direct.process (juce::dsp::AudioBlock<float> (directAudio), length, &directGainBlock);
    buffered.process (juce::dsp::AudioBlock<float> (bufferedAudio), length, &bufferedGainBlock);

    for (int i = 0; i < length; ++i)
    {
        ASSERT_EQ (directGains.getSample (0, i), bufferedGains.getSample (0, i)) << i;
        ASSERT_EQ (directGains.getSample (0, i), expected.getSample (0, i)) << i;

        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (directAudio.getSample (c, i), bufferedAudio.getSample (c, i)) << c << " " << i;
    }
}

// The RMS detector of a long block runs pass by pass, next to the followers; short blocks run
// it on its own. Both read the same levels, also around a sample that is not finite (which the
// detector must skip without stalling).
TEST (LimiterCore, RmsLevelsDoNotDependOnTheBlockLength)
{
    struct Case { const char* name; int badSample; float badValue; };
    const Case cases[] { { "all finite", -1, 0.0f },
                         { "a NaN in a later pass", 700, std::numeric_limits<float>::quiet_NaN() },
                         { "an infinity opening a pass", 512, std::numeric_limits<float>::infinity() },
                         { "an infinity in the last sample", 1999, -std::numeric_limits<float>::infinity() } };

    const int length = 2000;

    for (const auto& testCase : cases)
    {
        auto input = stereoNoise (length, 3, 2.0f);

        if (testCase.badSample >= 0)
            input.setSample (1, testCase.badSample, testCase.badValue);

        auto run = [&] (int blockSize)
        {
            LimiterCore core;
            makeInstant (core, 2, length);
            core.attackSeconds = 0.0005;
            core.stereoLink = 0.3;
            core.programRelease = true;
            core.programReleaseScale = 30.0f;
            core.setRmsDetection (true, 1000.0f);

            auto gains = input;
            juce::dsp::AudioBlock<float> block (gains);

            for (int start = 0; start < length; start += blockSize)
                core.computeBlockGains (block.getSubBlock ((size_t) start, (size_t) juce::jmin (blockSize, length - start)));

            return gains;
        };

        const auto whole = run (length);
        const auto pieces = run (100);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (whole.getSample (c, i), pieces.getSample (c, i)) << testCase.name << ": " << c << " " << i;
    }
}

// Two cores in a row, their followers run side by side a pass apart, give what they give one
// after the other: for each set of the trailing core's switches, with a leading RMS detector
// around a sample that is not finite, with a delay between the cores, and for blocks longer
// than the leading core's work buffer (which process takes in pieces).
TEST (LimiterCore, CoresSideBySideMatchCoresInOrder)
{
    struct Case { const char* name; bool adaptive, hold, fixedTimes, programme, leadingRms; int blockSize; };
    const Case cases[] { { "plain trailing core", false, false, false, false, false, 1000 },
                         { "programme release both", false, false, false, true, false, 1000 },
                         { "adaptive with hold", true, true, false, true, true, 700 },
                         { "fixed times", false, false, true, false, true, 1000 },
                         { "every switch", true, true, true, true, true, 1000 },
                         { "one short pass", true, false, false, true, true, 100 },
                         { "longer than the work buffer", false, true, false, true, true, 2000 } };

    const int length = 4000;
    juce::AudioBuffer<float> input (2, length);
    juce::Random random (11);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            input.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * (i % 1500 < 700 ? 3.0f : 0.3f));

    input.setSample (0, 1300, std::numeric_limits<float>::quiet_NaN());

    struct Delay final : LimiterCore::LimitedRunHandler
    {
        Delay() { line.prepare (2, 1024); }
        void limitedRun (const LimiterCore::Block& run) override   { line.process (run, 37); }
        BlockDelayLine line { 100 };
    };

    for (const auto& testCase : cases)
    {
        auto run = [&] (bool sideBySide)
        {
            LimiterCore leading, trailing;
            leading.adaptiveAttack = false;
            leading.programRelease = true;
            leading.programReleaseScale = 30.0f;
            leading.lookaheadSamples = 17;
            leading.setParameters (0.001f, 0.04f, 4.0f, 16.0f, -2.0f, 0.5f, 0.0f, true, 32.0f);
            leading.setRmsDetection (testCase.leadingRms, 1000.0f);
            leading.prepare (rate, 2, 1024);

            trailing.adaptiveAttack = testCase.adaptive;
            trailing.holdEnabled = testCase.hold;
            trailing.fixedTimesAboveThreshold = testCase.fixedTimes;
            trailing.programRelease = testCase.programme;
            trailing.programReleaseScale = 0.4f;
            trailing.setParameters (0.0005f, 0.02f, 1.0f, 90.0f, 0.0f, 0.7f, 0.0f, true, 32.0f);
            trailing.prepare (rate, 2, 1024);

            Delay delay;
            auto audio = input;
            juce::AudioBuffer<float> leadingGains (2, length), trailingGains (2, length);
            const juce::dsp::AudioBlock<float> audioBlock (audio), leadingBlock (leadingGains), trailingBlock (trailingGains);

            for (int start = 0; start < length; start += testCase.blockSize)
            {
                const auto n = (size_t) juce::jmin (testCase.blockSize, length - start);
                const auto block = audioBlock.getSubBlock ((size_t) start, n);
                const auto lead = leadingBlock.getSubBlock ((size_t) start, n);
                const auto trail = trailingBlock.getSubBlock ((size_t) start, n);

                if (sideBySide)
                {
                    leading.processThenFindGains (block, lead, delay, trailing, trail);
                }
                else
                {
                    leading.process (block, (int) n, &lead);
                    delay.limitedRun (block);
                    trailing.computeBlockGains (block, trail);
                }
            }

            return std::array<juce::AudioBuffer<float>, 3> { audio, leadingGains, trailingGains };
        };

        const auto inOrder = run (false);
        const auto together = run (true);

        for (size_t b = 0; b < 3; ++b)
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                {
                    const auto expected = inOrder[b].getSample (c, i), actual = together[b].getSample (c, i);

                    // Bit for bit; NaN stands for itself.
                    if (! (std::isnan (expected) && std::isnan (actual)))
                        ASSERT_EQ (expected, actual) << testCase.name << " buffer " << b << " " << c << " " << i;
                }
    }
}
