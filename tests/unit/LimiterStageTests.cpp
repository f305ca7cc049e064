#include "dsp/LimiterStage.h"
#include "AllocationCounter.h"
#include "AudioTestSignals.h"
#include "LimiterModes.h"

#include <gtest/gtest.h>

using testing_support::applyMainMode;
using testing_support::applyTruePeak;
using testing_support::limiterModes;
using testing_support::noise;

namespace
{
    constexpr double hostRate = 48000.0, oversampledRate = 4 * hostRate;

    /** Runs the main path over the start of a buffer (all of it by default) in blocks of blockSize. */
    void processMain (LimiterStage& stage, juce::AudioBuffer<float>& audio, juce::AudioBuffer<float>& gains,
                      int blockSize, int length = -1)
    {
        if (length < 0)
            length = audio.getNumSamples();

        for (int start = 0; start < length; start += blockSize)
        {
            const auto n = (size_t) juce::jmin (blockSize, length - start);
            auto block = juce::dsp::AudioBlock<float> (audio).getSubBlock ((size_t) start, n);
            auto gainBlock = juce::dsp::AudioBlock<float> (gains).getSubBlock ((size_t) start, n);
            stage.process (block, gainBlock);
        }
    }

    void processTruePeak (LimiterStage& stage, juce::AudioBuffer<float>& audio, int blockSize)
    {
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            auto block = juce::dsp::AudioBlock<float> (audio).getSubBlock ((size_t) start,
                                                                           (size_t) juce::jmin (blockSize, audio.getNumSamples() - start));
            stage.processTruePeak (block);
        }
    }

    void prepareMain (LimiterStage& stage, const testing_support::LimiterMode& mode, int channels = 2)
    {
        applyMainMode (stage, mode, hostRate, oversampledRate);
        stage.prepare ({ oversampledRate, 2048, (juce::uint32) channels }, false);
        stage.reset();
    }

    /** A mono stage with an undelayed detection copy whose gain core limits above thresholdDb. */
    void prepareMono (LimiterStage& stage, float thresholdDb, int maxBlock)
    {
        stage.delayDetectionCopy = false;
        stage.gainCore.setParameters (0.001f, 0.05f, 0.0f, 10.0f, thresholdDb, 0.0f, 0.0f, false, 1000.0f);
        stage.prepare ({ hostRate, (juce::uint32) maxBlock, 1 }, false);
        stage.reset();
    }

    void prepareTruePeak (LimiterStage& stage, int channels = 2)
    {
        applyTruePeak (stage, hostRate, channels);
        stage.prepare ({ hostRate, 512, (juce::uint32) channels }, true);
        stage.reset();
    }

    /** The two stages as the processor holds them, set up for one mode. */
    struct StagePair
    {
        LimiterStage main, truePeak;

        explicit StagePair (const testing_support::LimiterMode& mode)
        {
            prepareMain (main, mode);
            prepareTruePeak (truePeak);
        }
    };

    /** Independent 8x band-limited interpolation (Blackman-windowed sinc) for true-peak reading. */
    double truePeakDb (const juce::AudioBuffer<float>& audio, int from)
    {
        constexpr int factor = 8, halfTaps = 48, taps = 2 * halfTaps;
        const double pi = juce::MathConstants<double>::pi;
        std::vector<double> kernel ((size_t) (factor * taps));

        for (int phase = 0; phase < factor; ++phase)
            for (int j = 0; j < taps; ++j)
            {
                const auto d = (j - halfTaps + 1) - (double) phase / factor; // from the instant to sample n + j - halfTaps + 1
                const auto sinc = std::abs (d) < 1.0e-12 ? 1.0 : std::sin (pi * d) / (pi * d);
                const auto window = 0.42 + 0.5 * std::cos (pi * d / halfTaps) + 0.08 * std::cos (2.0 * pi * d / halfTaps);
                kernel[(size_t) (phase * taps + j)] = sinc * window;
            }

        double peak = 0.0;

        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const auto* x = audio.getReadPointer (c);

            for (int n = from + halfTaps; n < audio.getNumSamples() - halfTaps; ++n)
                for (int phase = 0; phase < factor; ++phase)
                {
                    const auto* k = kernel.data() + phase * taps;
                    double sum = 0.0;

                    for (int j = 0; j < taps; ++j)
                        sum += x[n + j - halfTaps + 1] * k[j];

                    peak = std::max (peak, std::abs (sum));
                }
        }

        return 20.0 * std::log10 (peak);
    }
}

//==============================================================================
TEST (LimiterStage, MainPathDelaysByItsStatedLatencyWhetherPreCoreIsActiveOrBypassed)
{
    for (const auto& mode : limiterModes())
    {
        SCOPED_TRACE (mode.name);
        LimiterStage stage;
        prepareMain (stage, mode);

        const auto delay = testing_support::mainStageDelay (stage);
        ASSERT_GT (stage.preCore.lookaheadSamples, 0);

        // Settle the followers on silence, then send a quiet impulse.
        const int settle = 9600, length = settle + 1024;
        juce::AudioBuffer<float> audio (2, length), gains (2, length);
        audio.clear();
        audio.setSample (0, settle, 0.1f);
        audio.setSample (1, settle, -0.1f);
        processMain (stage, audio, gains, 512);

        for (int i = settle; i < length; ++i)
        {
            const auto expected = i == settle + delay ? 0.1f : 0.0f;
            ASSERT_NEAR (audio.getSample (0, i), expected, 1.0e-6f) << i;
            ASSERT_NEAR (audio.getSample (1, i), -expected, 1.0e-6f) << i;
        }
    }
}

TEST (LimiterStage, TruePeakPathDelaysByOversamplerLatencyPlusLookahead)
{
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        LimiterStage stage;
        prepareTruePeak (stage, channels);

        const auto latency = stage.oversampler.getLatencyInSamples();
        ASSERT_EQ (latency, std::floor (latency));
        const auto delay = (int) latency + stage.lookaheadSamples;

        const int settle = 2400, length = settle + 512;
        juce::AudioBuffer<float> audio (channels, length);
        audio.clear();
        audio.setSample (0, settle, 0.1f);
        processTruePeak (stage, audio, 256);

        // Its makeup of -0.1 dB keeps the stage 0.1 dB down even where it does not limit.
        const auto expected = 0.1f * juce::Decibels::decibelsToGain (-0.1f);

        for (int i = settle; i < length; ++i)
            ASSERT_NEAR (audio.getSample (0, i), i == settle + delay ? expected : 0.0f, 1.0e-4f) << i;
    }
}

TEST (LimiterStage, MainPathNeverExceedsFullScaleWithAnUndelayedDetectionCopy)
{
    for (const auto& mode : limiterModes())
        for (const float link : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << mode.name << " link " << link);
            LimiterStage stage;
            prepareMain (stage, mode);
            stage.delayDetectionCopy = false;
            stage.linkAmount = link;

            const auto loud = juce::Decibels::decibelsToGain (18.0f);
            auto audio = noise (2, (int) oversampledRate / 2, loud, 5);
            juce::AudioBuffer<float> gains (2, audio.getNumSamples());
            processMain (stage, audio, gains, 2048);

            for (int c = 0; c < 2; ++c)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax (audio.getReadPointer (c), audio.getNumSamples());
                EXPECT_LE (range.getEnd(), 1.0f);
                EXPECT_GE (range.getStart(), -1.0f);
                EXPECT_GE (juce::FloatVectorOperations::findMinimum (gains.getReadPointer (c), gains.getNumSamples()), 1.0f);
            }
        }
}

TEST (LimiterStage, TruePeakStageHoldsItsTargetOnInterSamplePeaks)
{
    const double pi = juce::MathConstants<double>::pi;

    // Steady tones settle on the target. On white noise the linear follower, which the hold
    // does not freeze, lets go a little during the look-ahead, and the 4x reading misses some
    // of what the 8x reading sees, so a few tenths of a dB get through.
    struct Case { const char* name; std::function<float (int channel, int n)> signal; double tolerance; };

    const Case cases[] = {
        // Samples at full scale between peaks of +3 dBTP.
        { "quarter-rate sine at 45 degrees", [pi] (int c, int n) { return (float) (std::sqrt (2.0) * std::sin (pi * n / 2.0 + pi / 4.0 + c * pi)); }, 0.05 },
        { "14.4 kHz sine at +6 dBTP", [pi] (int c, int n) { return (float) (2.0 * std::sin (2.0 * pi * 14400.0 * n / hostRate + c)); }, 0.05 },
        { "full-scale noise", [] (int, int) { static juce::Random random (9); return random.nextFloat() * 2.0f - 1.0f; }, 0.5 },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        LimiterStage stage;
        prepareTruePeak (stage);

        juce::AudioBuffer<float> audio (2, (int) hostRate);

        // A 10 ms fade-in keeps the onset free of overshoots of its own.
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < audio.getNumSamples(); ++n)
                audio.setSample (c, n, test.signal (c, n) * (float) juce::jmin (1.0, n / (0.01 * hostRate)));

        const auto before = truePeakDb (audio, 0);
        processTruePeak (stage, audio, 512);

        EXPECT_GT (before, 2.5);
        EXPECT_NEAR (truePeakDb (audio, 0), -0.1, test.tolerance);
    }
}

// A sample at full scale shortly ahead of a burst whose peaks go 3 dB over: the gains rise
// steeply when the burst enters the look-ahead, and that rise must not take the full-scale
// sample's reduction away. At every distance around the look-ahead the sample leaves at the
// target.
TEST (LimiterStage, TruePeakStageHoldsFullScaleSamplesAheadOfASteepRise)
{
    const double pi = juce::MathConstants<double>::pi;
    const auto lookahead = testing_support::samplesFor (1.0f, hostRate);
    constexpr int crest = 4000;

    for (int distance = lookahead - 16; distance <= lookahead + 16; ++distance)
    {
        SCOPED_TRACE (distance);
        LimiterStage stage;
        prepareTruePeak (stage);

        // A slow wave whose crest is one sample at full scale, then the burst: samples at full
        // scale, a quarter of the rate at 45 degrees, so that its peaks reach +3 dBTP.
        juce::AudioBuffer<float> audio (2, 8192);
        audio.clear();

        for (int c = 0; c < 2; ++c)
        {
            for (int n = crest - 1000; n < crest + 1000; ++n)
                audio.setSample (c, n, (float) (0.999 * std::cos (2.0 * pi * 60.0 * (n - crest) / hostRate)));

            audio.setSample (c, crest, 1.0f);

            for (int j = 0; j < 8; ++j)
                audio.setSample (c, crest + distance + j, (j / 2) % 2 == 0 ? 1.0f : -1.0f);
        }

        processTruePeak (stage, audio, 512);

        EXPECT_LE (juce::Decibels::gainToDecibels (audio.getMagnitude (0, 0, audio.getNumSamples())), -0.1 + 0.005);
        EXPECT_LE (truePeakDb (audio, 0), -0.1 + 0.05);
    }
}

//==============================================================================
namespace
{
    /** A main stage whose pre-core only halves the level (makeup -6.02 dB) and whose gain core
        never acts: the output of a steady 0.25 tells the crossfade position m directly. */
    struct CrossfadeProbe
    {
        LimiterStage stage;
        juce::AudioBuffer<float> audio { 1, 4096 }, gains { 1, 4096 };

        CrossfadeProbe()
        {
            stage.preCore.setParameters (0.0f, 1.0f, 0.0f, 1.0e6f, -40.0f, 0.0f, -20.0f * std::log10 (2.0f), false, 1000.0f);
            stage.preCore.adaptiveAttack = false;
            prepareMono (stage, 0.0f, 64);
        }

        /** Runs n samples of a steady level in 64-sample blocks; returns m at each sample. */
        std::vector<float> run (int n, float level = 0.25f)
        {
            std::vector<float> mix;
            juce::FloatVectorOperations::fill (audio.getWritePointer (0), level, n);
            processMain (stage, audio, gains, 64, n);

            for (int i = 0; i < n; ++i)
                mix.push_back (audio.getSample (0, i) / (0.5f * level) - 1.0f);

            return mix;
        }
    };

    float smoothstep (float x) { return x * x * (3.0f - 2.0f * x); }
}

TEST (LimiterStage, PreCoreCrossfadesFortyMsInAndFourteenMsOut)
{
    CrossfadeProbe probe;
    probe.stage.preCore.thresholdDb = 0.0; // only the makeup acts

    // A new stage stands bypassed.
    EXPECT_NEAR (probe.run (64).back(), 1.0f, 1.0e-6f);

    // Clearing the flag: 40 ms = 1920 samples along a smoothstep toward the pre-core.
    probe.stage.bypassPreCore = false;
    auto mix = probe.run (1984);

    for (const int i : { 0, 479, 959, 1439, 1919 })
        EXPECT_NEAR (mix[(size_t) i], 1.0f - smoothstep ((float) (i + 1) / 1920.0f), 1.0e-5f) << i;

    EXPECT_NEAR (mix.back(), 0.0f, 1.0e-6f);

    // While it crossfades, the meters see only the wet share of the pre-core's reduction.
    EXPECT_NEAR (probe.gains.getSample (0, 959), 2.0f - mix[959], 1.0e-5f);
    EXPECT_NEAR (probe.gains.getSample (0, 1983), 2.0f, 1.0e-5f);

    // Setting it again: 14 ms = 672 samples back to the dry path.
    probe.stage.bypassPreCore = true;
    mix = probe.run (704);

    for (const int i : { 0, 335, 671 })
        EXPECT_NEAR (mix[(size_t) i], smoothstep ((float) (i + 1) / 672.0f), 1.0e-5f) << i;

    EXPECT_NEAR (probe.gains.getSample (0, 703), 1.0f, 1.0e-6f);
}

TEST (LimiterStage, LeavingBypassRestartsThePreCoreFromRest)
{
    CrossfadeProbe probe;

    // Active on a loud signal: the pre-core holds a large reduction (1 s release).
    probe.stage.bypassPreCore = false;
    probe.run (4096);
    probe.run (4096, 0.9f);

    probe.stage.bypassPreCore = true;
    probe.run (1024);

    // Back out of bypass on a quiet signal: a pre-core with stale followers would pull the
    // wet side far below half the level.
    probe.stage.bypassPreCore = false;
    const auto mix = probe.run (1920, 0.001f);
    EXPECT_NEAR (mix[959], 0.5f, 1.0e-4f);
}

TEST (LimiterStage, ATargetChangeMidCrossfadeKeepsTheRampGoing)
{
    CrossfadeProbe probe;
    probe.stage.preCore.thresholdDb = 0.0;

    probe.stage.bypassPreCore = false;
    auto mix = probe.run (960);
    EXPECT_NEAR (mix.back(), 0.5f, 1.0e-5f);

    // Heading back to bypass from mid-ramp: the curve from the start value (1) to the new
    // target (1) is flat, so the mix jumps straight to the dry path.
    probe.stage.bypassPreCore = true;
    mix = probe.run (1024);

    for (const auto m : mix)
        EXPECT_NEAR (m, 1.0f, 1.0e-6f);
}

//==============================================================================
TEST (LimiterStage, ExtraDelayGlidesSixtyFourSamplesInFortyFiveMs)
{
    // A linear ramp through a linearly interpolating delay shows the delay at every sample.
    LimiterStage stage;
    prepareMono (stage, 0.0f, 256);

    const float slope = 1.0e-5f;
    const int length = 4096;
    juce::AudioBuffer<float> audio (1, length), gains (1, length);

    for (int i = 0; i < length; ++i)
        audio.setSample (0, i, slope * (float) (i + 100));

    const auto original = audio;
    stage.extraDelaySamples = 64;
    processMain (stage, audio, gains, 256);

    const auto delayAt = [&] (int i) { return (original.getSample (0, i) - audio.getSample (0, i)) / slope; };
    const auto glideSamples = 0.045 * hostRate;

    EXPECT_NEAR (delayAt (100), 64.0 * 101 / glideSamples, 0.01);
    EXPECT_NEAR (delayAt (1079), 32.0, 0.05);
    EXPECT_NEAR (delayAt ((int) glideSamples + 10), 64.0, 2.0e-3);
    EXPECT_NEAR (delayAt (length - 1), 64.0, 2.0e-3);
}

TEST (LimiterStage, DriveCountsOvershootsPerPath)
{
    // The gain core never acts at a 60 dB threshold, so every sample beyond full scale is an overshoot.
    struct Case { const char* name; float sample, clipBlend, expected; };

    const Case cases[] = {
        { "above +1 counts on the limiter path, capped at 0.1", 3.0f, 0.0f, 0.1f },
        { "below -1 does not count on the limiter path", -3.0f, 0.0f, 0.0f },
        { "the clip path counts either sign, weighted by the blend", -3.0f, 0.5f, 0.05f },
        { "both paths together", 1.05f, 1.0f, 0.1f },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        LimiterStage stage;
        stage.clipBlend = test.clipBlend;
        prepareMono (stage, 60.0f, 64);

        juce::AudioBuffer<float> audio (1, 1), gains (1, 1);
        audio.setSample (0, 0, test.sample);
        processMain (stage, audio, gains, 1);

        EXPECT_NEAR (stage.driveMeter, test.expected, 1.0e-6f);
        EXPECT_LE (std::abs (audio.getSample (0, 0)), 1.0f);
    }
}

TEST (LimiterStage, DriveMeterIsCappedAndDecaysWhileTheTransportStands)
{
    LimiterStage stage;
    prepareMono (stage, 60.0f, 4800);

    juce::AudioBuffer<float> audio (1, 4800), gains (1, 4800);

    for (int block = 0; block < 4; ++block)
    {
        juce::FloatVectorOperations::fill (audio.getWritePointer (0), 2.0f, 4800);
        processMain (stage, audio, gains, 4800);
    }

    EXPECT_FLOAT_EQ (stage.driveMeter, 1000.0f);

    // A stopped transport scales everything by exp(-n / 0.1 fs) per block: 1/e for 0.1 s.
    stage.setTransportStopped (true);
    audio.clear();
    processMain (stage, audio, gains, 4800);
    const auto raw = 1000.0f * std::pow (0.99999f, 4800.0f);
    EXPECT_NEAR (stage.driveMeter, ((1.0f - std::exp (-1.0f)) * raw + std::exp (-1.0f) * 1000.0f) * std::exp (-1.0f), 0.5f);
}

//==============================================================================
// Non-finite samples count as silence: scattered through audio they leave every sample and gain
// finite, and a run of them reads as the same run of silence would, not merely as something finite.
TEST (LimiterStage, NonFiniteInputCountsAsSilence)
{
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    auto expectEqualOutput = [] (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, const char* path)
    {
        // The stand-in for a bad sample is 1e-7, some 140 dB down.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 1.0e-6f) << path << " " << c << " " << i;
    };

    for (const auto& mode : limiterModes())
    {
        SCOPED_TRACE (mode.name);

        {
            StagePair stages (mode);
            auto audio = noise (2, 8192, 2.0f, 7);
            for (int i = 0; i < 8192; i += 37)
                audio.setSample (i % 2, i, bad[(size_t) (i % 3)]);

            auto hostAudio = audio;
            juce::AudioBuffer<float> gains (2, 8192);
            processMain (stages.main, audio, gains, 2048);
            processTruePeak (stages.truePeak, hostAudio, 512);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 8192; ++i)
                {
                    ASSERT_TRUE (std::isfinite (audio.getSample (c, i))) << c << " " << i;
                    ASSERT_TRUE (std::isfinite (gains.getSample (c, i)) && gains.getSample (c, i) >= 1.0f) << c << " " << i;
                    ASSERT_TRUE (std::isfinite (hostAudio.getSample (c, i))) << c << " " << i;
                }
        }

        // Loud noise, then non-finite samples to the end, against the same noise and then silence.
        StagePair stages (mode), silentStages (mode);
        auto audio = noise (2, 8192, 2.0f, 7), silent = audio;
        for (int c = 0; c < 2; ++c)
            for (int i = 4096; i < 8192; ++i)
            {
                audio.setSample (c, i, bad[(size_t) ((i + c) % 3)]);
                silent.setSample (c, i, 0.0f);
            }

        auto hostAudio = audio, silentHostAudio = silent;
        juce::AudioBuffer<float> gains (2, 8192), silentGains (2, 8192);
        processMain (stages.main, audio, gains, 2048);
        processMain (silentStages.main, silent, silentGains, 2048);
        processTruePeak (stages.truePeak, hostAudio, 512);
        processTruePeak (silentStages.truePeak, silentHostAudio, 512);

        expectEqualOutput (audio, silent, "main");
        expectEqualOutput (hostAudio, silentHostAudio, "true peak");
    }
}

TEST (LimiterStage, NothingAllocatesAfterPrepare)
{
    for (const auto& mode : limiterModes())
    {
        SCOPED_TRACE (mode.name);
        StagePair stages (mode);
        auto& main = stages.main;

        auto audio = noise (2, 8192, 4.0f, 3);
        auto hostAudio = audio;
        juce::AudioBuffer<float> gains (2, 8192);

        testing_support::ScopedAllocationCounter counter;

        // Crossfades both ways, a gliding extra delay and blocks beyond the prepared size.
        processMain (main, audio, gains, 2048);
        main.bypassPreCore = ! main.bypassPreCore;
        main.extraDelaySamples += 64;
        processMain (main, audio, gains, 1000);
        main.bypassPreCore = ! main.bypassPreCore;
        processMain (main, audio, gains, 8192);
        main.setTransportStopped (true);
        processMain (main, audio, gains, 333);
        processTruePeak (stages.truePeak, hostAudio, 512);
        processTruePeak (stages.truePeak, hostAudio, 8192);

        EXPECT_EQ (counter.count(), 0);
    }
}

// The main path's limiting (both clip paths, blend, link and the division, one vector pass)
// against the same arithmetic written out sample by sample, to the last bit: a loud stereo block
// with values that are not finite, a bypassed pre-core, a look-ahead and a delayed detection copy.
TEST (LimiterStage, MainPathMatchesItsScalarArithmeticToTheLastBit)
{
    constexpr int length = 4096, blockSize = 512, preCoreDelay = 7;
    constexpr double rate = 96000.0;

    LimiterStage stage;
    stage.bypassPreCore = true;
    stage.preCore.lookaheadSamples = preCoreDelay;
    stage.lookaheadSamples = 24;
    stage.delayDetectionCopy = true;
    stage.clipBlend = 0.4f;
    stage.linkAmount = 0.6f;
    stage.gainCore.setParameters (0.0005f, 0.05f, 1.0f, 8.0f, -3.0f, 0.6f, 0.0f, false, 1000.0f);
    stage.prepare ({ rate, (juce::uint32) blockSize, 2 }, false);
    stage.reset();

    auto input = noise (2, length, 4.0f, 21);
    input.setSample (0, 100, std::numeric_limits<float>::quiet_NaN());
    input.setSample (1, 2000, std::numeric_limits<float>::infinity());

    auto audio = input;
    juce::AudioBuffer<float> gains (2, length);
    processMain (stage, audio, gains, blockSize);

    // The same path, step by step: non-finite samples become near silence, the bypassed pre-core
    // delays, the core finds gains on the undelayed audio, then audio and detection are delayed.
    auto x = input;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            if (! std::isfinite (x.getSample (c, i)))
                x.setSample (c, i, 1.0e-7f);

    BlockDelayLine preDelay (LimiterStage::maxDelaySamples), audioDelay (LimiterStage::maxDelaySamples),
                   detectionDelay (LimiterStage::maxDelaySamples);
    for (auto* line : { &preDelay, &audioDelay, &detectionDelay })
        line->prepare (2, length);

    preDelay.process (juce::dsp::AudioBlock<float> (x), preCoreDelay);

    LimiterCore core;
    static_cast<LimiterCoreSettings&> (core) = stage.gainCore;
    core.prepare ((int) rate, 2, length);
    auto coreGains = x;
    core.computeBlockGains (juce::dsp::AudioBlock<float> (coreGains));

    auto detection = x;
    audioDelay.process (juce::dsp::AudioBlock<float> (x), stage.lookaheadSamples);
    detectionDelay.process (juce::dsp::AudioBlock<float> (detection), stage.lookaheadSamples + (int) (rate / 44100.0 * 13.0));

    auto inverseTo = [] (float sample, double level)
    {
        return std::abs (level) >= 1.0e-20 && std::abs (level) <= std::numeric_limits<double>::max() ? (float) (sample / level) : 1.0f;
    };

    const double blend = stage.clipBlend, link = stage.linkAmount;

    for (int i = 0; i < length; ++i)
    {
        double h[2];

        for (int c = 0; c < 2; ++c)
        {
            const double gain = coreGains.getSample (c, i);
            const auto sample = detection.getSample (c, i);
            const auto usable = std::abs (gain) > 0.0 && std::abs (gain) <= (double) std::numeric_limits<float>::max();
            const auto level = usable ? (double) sample / gain : 1.0;
            const auto limiterPath = inverseTo (sample, SoftSatStage::hardClip (level));
            const auto clipPath = inverseTo (sample, SoftSatStage::hardClip (sample));
            h[c] = (1.0 - blend) * limiterPath + blend * clipPath;
        }

        const auto louder = link * std::max (h[0], h[1]);

        for (int c = 0; c < 2; ++c)
        {
            const auto linked = (float) (h[c] * (1.0 - link) + louder);
            const auto expectedGain = std::isfinite (linked) && linked >= 1.0f ? linked : 1.0f;
            ASSERT_EQ (gains.getSample (c, i), expectedGain) << "channel " << c << ", sample " << i;
            ASSERT_EQ (audio.getSample (c, i), x.getSample (c, i) / expectedGain) << "channel " << c << ", sample " << i;
        }
    }
}
