#pragma once

#include "BlockDelayLine.h"
#include "LimiterCore.h"
#include "SlidingMaximum.h"
#include "SoftSatStage.h"
#include "TruePeakInterpolator.h"
#include "resampling/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

/** The look-ahead limiter block, used twice by the processor:

    - the main limiter (process): a crossfadable pre-limiter, a gliding extra delay, then the
      gain core on an undelayed copy with a hard-clip correction, stereo link and drive meter;
    - the true-peak stage (processTruePeak): the gain core on a 4x upsampled copy (read as
      steep filters and as loudness meters see it, whichever is higher), its rises spread over
      the start of the look-ahead, its gains brought back to the host rate through the same
      oversampler.

    Gains are inverse gains: factors of 1 or more by which the audio is divided.
*/
class LimiterStage
{
public:
    LimiterStage();

    void prepare (const juce::dsp::ProcessSpec& newSpec, bool internalOversampling);
    void reset();
    void setTransportStopped (bool stopped)   { transportStopped = stopped; }

    /** The main limiter, in place; writes the inverse gains of the block's channels to gainOut. */
    void process (juce::dsp::AudioBlock<float>& block, juce::dsp::AudioBlock<float>& gainOut);

    /** The true-peak limiter, in place. */
    void processTruePeak (juce::dsp::AudioBlock<float>& block);

    static constexpr int maxDelaySamples = 48000;

    // Written by the processor before each block.
    int lookaheadSamples = 0;
    int extraDelaySamples = 0;
    bool delayDetectionCopy = true;
    float clipBlend = 0.0f;
    float linkAmount = 0.0f;
    LimiterCore gainCore, preCore;
    bool bypassPreCore = true;

    HalfBandOversampler oversampler { 2, 2, true, true };

    // Read by the processor after process.
    float limiterPathDrive = 0.0f, clipPathDrive = 0.0f, driveMeter = 0.0f;

private:
    using Block = juce::dsp::AudioBlock<float>;

    /** The mix position of one block of a pre-core crossfade. */
    struct Crossfade
    {
        float start, target;
        int position, length;

        float at (int sample) const;
    };

    void processChunk (const Block& block, const Block& gainOut);
    void runPreCore (const Block& block);
    void runPreCoreThenGainCore (const Block& block);
    void crossfadePreCore (const Block& block, const Crossfade& fade);
    void applyPreCoreGains (const Block& gainOut, int numUsed, const Crossfade* fade);
    bool extraDelayGlides();
    void applyExtraDelay (const Block& block);
    /** With the limiter path's gains found from the block, before its look-ahead delay. */
    void processLimiting (const Block& block, const Block& gainOut);
    void computeLimiterPathGains (int numSamples, int numUsed);
    void computeClipPathGains (int numSamples, int numUsed);
    void accumulateDrives (int numSamples);
    void updateDriveMeter (int numSamples);
    void processTruePeakChunk (const Block& block);
    void holdPeaksOverLookahead (const Block& upsampled);
    void rampRises (const Block& upsampledGains);

    int channelsIn (const Block& block) const;
    static Block bufferBlock (juce::AudioBuffer<float>& buffer, int numUsed, int numSamples);
    static void replaceNonFinite (const Block& block);

    SoftSatStage clipper;
    juce::dsp::ProcessSpec spec { 48000.0, 512, 2 };
    bool useInternalOversampling = false;

    BlockDelayLine audioDelay { maxDelaySamples }, dryDelay { maxDelaySamples }, extraDelayLine { maxDelaySamples };
    juce::AudioBuffer<float> gainBuffer, detectionBuffer, preCoreGains, wetCopy, dryCopy;
    // Per sample, the largest overshoot of the channels past full scale: of the limiter path
    // (after the core's gains) and of the clip path.
    std::vector<double> excess, clipExcess;

    // True-peak path: the largest upsampled magnitude over the look-ahead, per channel.
    static constexpr double maxHeldLookaheadSeconds = 0.02;
    std::array<SlidingMaximum, 2> lookaheadPeaks;

    // True-peak path: the upsampled detection also reads peaks as a loudness meter would.
    TruePeakInterpolator peakInterpolator;

    // True-peak path: the last riseLength upsampled gains of each channel and their sum, over
    // which a rise of the gains is spread; never longer than the look-ahead.
    static constexpr int maxRiseLength = 128;
    std::array<std::array<float, maxRiseLength>, 2> recentGains {};
    std::array<double, 2> recentGainSum {};
    int riseLength = 1, recentGainPosition = 0;

    bool transportStopped = false;
    float bypassMix = 1.0f;
    int rampPosition = 0, rampLength = 0;
    float rampStart = 0.0f;
    float currentExtraDelay = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterStage)
};
