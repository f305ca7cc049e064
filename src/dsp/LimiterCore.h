#pragma once

#include "BlockDelayLine.h"

#include <juce_dsp/juce_dsp.h>

#include <array>

/** Tuning of a LimiterCore: plain data that the owner writes between blocks and the core
    re-reads on every call. Times are in seconds unless the name says otherwise. */
struct LimiterCoreSettings
{
    int lookaheadSamples = 0;
    double attackSeconds = 0.0;
    double linearReleaseSeconds = 0.0;
    double releaseSeconds = 0.0;
    double thresholdDb = 0.0;
    double ratio = 10.0;
    double kneeDb = 0.7;
    double stereoLink = 0.0;
    bool rmsDetection = false;
    double rmsFrequencyHz = 0.5;
    double makeupDb = 0.0;
    double rangeDb = 32.0;
    float envelopeBlend = 0.0f;
    bool adaptiveAttack = true;
    float adaptiveAttackStartSeconds = 0.01f;
    float adaptiveAttackEndSeconds = 0.002f;
    float adaptiveRampToFastSeconds = 0.02f;
    float adaptiveRampToSlowSeconds = 0.05f;
    bool useLinearRelease = false;
    bool holdEnabled = false;
    bool instantAttackAboveThreshold = false;
    float holdSeconds = 0.01f;
    bool fixedTimesAboveThreshold = false;
    float fixedAttackMs = 2.0f;
    float fixedReleaseMs = 100.0f;
    bool programRelease = false;
    float programReleaseScale = 1.0f;
    bool programRatio = false;
    float programRatioAmount = 0.0f;
};

/** Feed-forward gain computer with optional look-ahead.

    It yields inverse gains: factors the audio is divided by. The main computer's factors are 1
    or more; computeGainsBasic yields divisors of at most 1 for upward compression.
*/
class LimiterCore : public LimiterCoreSettings
{
public:
    using Block = juce::dsp::AudioBlock<float>;

    static constexpr int maxChannels = 2;
    static constexpr int maxDelaySamples = 48000;

    LimiterCore();

    void prepare (int newSampleRate, int channelCount, int maxBlockSize);
    void reset();

    void setParameters (float newAttackSeconds, float newReleaseSeconds, float newKneeDb, float newRatio,
                        float newThresholdDb, float newStereoLink, float newMakeupDb,
                        bool useEnvelopeBlend, float newRangeDb);
    void setRmsDetection (bool enabled, float frequencyHz);

    /** The main computer: replaces the block by its inverse gains. */
    void computeBlockGains (const Block& block);

    /** The main computer: writes the inverse gains of `input` to `gains` (at least as long). */
    void computeBlockGains (const Block& input, const Block& gains);

    /** Limits the block in place, delayed by lookaheadSamples when that is 1 or more. */
    void process (const Block& block, int sampleCount, const Block* gainOut);

    /** The upward computer: replaces the block by divisors of at most 1 (makeup 0). */
    void computeGainsBasic (const Block& block);

    /** Told of each run of samples that a leading core has just limited, in order. */
    struct LimitedRunHandler
    {
        virtual ~LimitedRunHandler() = default;
        virtual void limitedRun (const Block& run) = 0;
    };

    /** What process (block, numSamples, &gainOut), then afterLimiting on the block, then
        trailing.computeBlockGains (block, trailingGains) give. Where it can, this core's followers
        and the trailing core's run in one loop a pass apart, so that the two serial chains
        overlap; afterLimiting is then told of the block run by run, and must give what it would
        for the whole block. */
    void processThenFindGains (const Block& block, const Block& gainOut, LimitedRunHandler& afterLimiting,
                               LimiterCore& trailing, const Block& trailingGains);

private:
    struct ChannelState
    {
        double dbFollower = 0.0, linearFollower = 0.0, meanSquare = 0.0;
    };

    /** Per-call values of the main computer. */
    struct Coefficients;

    /** The main computer over the first sampleCount samples of the block. With applyGain the
        block is divided by its inverse gains, otherwise replaced by them. The levels are read from
        `source` where given (channels as the block's), from the block otherwise. */
    void computeGainsInPlace (const Block& block, int sampleCount, bool applyGain, const Block* gainOut,
                              const Block* source = nullptr);

    static constexpr int passLength = 256;
    template <typename Value> using PassValues = std::array<std::array<Value, passLength>, maxChannels>;

    /** Per channel, for one pass: the detector; the curve's targets, replaced by the decibel
        follower; the linear targets, replaced by the linear follower; 1 where the level is above
        threshold. */
    struct PassValueSet
    {
        PassValues<double> detectorValues {}, targets {}, linearTargets {}, above {};
    };

    /** The next pass's RMS detector, run inside the followers' loop: its serial chain overlaps
        theirs. Empty (length 0) when the detector runs on its own. */
    struct NextDetection
    {
        std::array<const float*, maxChannels> levels {};
        std::array<double*, maxChannels> meanSquares {};
        int length = 0;
        double rmsK = 0.0;
    };

    /** The detector's values of numUsed channels from firstChannel on, for a run of samples: the
        samples, or their running RMS. */
    void detect (PassValueSet&, int firstChannel, int numUsed, const float* const* samples, int numSamples, double rmsK);
    double rmsCoefficient() const;

    // The main computer works in passes over up to passLength samples: the static curve of every
    // sample (vectorised), the followers (serial), the inverse gains (vectorised), then the link.
    void findTargets (PassValueSet&, int numUsed, const float* const* samples, int numSamples, const Coefficients&);
    void findCurveTargets (PassValueSet&, int numUsed, int numSamples, const Coefficients&);
    void followTargets (PassValueSet&, int numChannels, int numSamples, const Coefficients&, const NextDetection&);
    template <int numUsed, bool adaptive, bool holds, bool fixedTimes, bool programmeRelease, bool nextDetection>
    void followTargets (PassValueSet&, int numSamples, const Coefficients&, const NextDetection&);

    template <int numUsed, bool adaptive, bool holds, bool fixedTimes, bool programmeRelease, bool nextDetection>
    struct FollowerChain;

    /** One call's run of the main computer over its passes. */
    struct GainPasses;

    Coefficients coefficients() const;

    /** Delays a run of the audio by the look-ahead and divides it by its inverse gains. */
    void delayAndDivide (const Block& audio, const Block& inverse);

    /** Whether the followers have the one set of switches a leading core runs side by side with. */
    bool followsAsLeadingCore() const;
    static void followSideBySide (GainPasses& leading, int leadingPass, const NextDetection& leadingNext,
                                  GainPasses& trailing, int trailingPass);

    int channelsIn (const Block&) const;

    int sampleRate = 48000, numChannels = 1;

    double attackState = 0.0, holdCounter = 0.0;
    std::array<ChannelState, maxChannels> channels;

    // The pass being followed and the next one, whose detector may run alongside the followers.
    std::array<PassValueSet, 2> passValues {};
    PassValues<float> inverseGains {};

    BlockDelayLine delayLine { maxDelaySamples };
    juce::AudioBuffer<float> workBuffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimiterCore)
};
