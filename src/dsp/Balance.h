#pragma once

#include "dsp/AnalysisResampler.h"
#include "dsp/BalanceSections.h"
#include "dsp/BlockDelayLine.h"
#include "dsp/FilterSection.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cstdint>
#include <vector>

/** Settings of the balance stage. The processor writes them before every block; the assistant
    writes the measurement window and the taken flag, and reads the published measurements. */
struct BalanceSettings
{
    std::array<float, 6> targetRatios { 0.5f, 0.58f, 0.4f, 0.28f, 0.18f, 0.05f };
    int32_t gainWindowLength = 32;
    int32_t rampLength = 32;
    float amount = 0.0f;
    std::array<float, 7> correctionLimits { 3.0f, 3.0f, 2.0f, 2.0f, 2.0f, 2.0f, 0.0f };
    std::array<bool, 6> bandEnabled { true, true, true, true, true, true };
    float followerAttackSeconds = 0.5f;
    float followerReleaseSeconds = 1.5f;
    float maxCorrectionDb = 2.0f;
    float latencySeconds = 0.0013333f;
    bool measurementEnabled = false;
    int32_t latencySamples = 64;
    float sectionQ = 0.7071f;
    float highShelfQ = 0.71f;
    float analysisQ = 0.7071f;
    std::array<float, 6> bandMeasurements {};
    float measurementWindowSeconds = 3.0f;
    bool measurementTaken = true;
    bool averageChannels = false;
    std::array<float, 2> highBandScale { 1.0f, 1.0f };
};

/** The "Balance" module: measures how six bands relate to the middle four and moves a six-section
    equaliser (low shelf, four peaks, high shelf) so that the programme approaches target ratios.
    The audio is delayed by latencySamples, so the equaliser acts on audio analysed a little
    earlier. While measuring, it also publishes window means of the band ratios.

    Runs on one or two channels; setContext allocates, process never does. */
class Balance : public BalanceSettings
{
public:
    static constexpr int numBands = BalanceSections::numBands;

    Balance();

    /** Prepares for a host rate, 1 or 2 channels and a maximum block size, starting fresh apart
        from the measurement sums. */
    void setContext (int sampleRate, int numChannels, int maxBlockSize);

    /** Rebuilds the analysis filters from analysisQ, keeping their states. */
    void updateFilters() noexcept;

    /** Balances the block's first one or two channels in place. */
    void process (const juce::dsp::AudioBlock<float>& block) noexcept;

private:
    static constexpr int numTracks = 5 * numBands;
    static constexpr int numAnalysisFilters = numBands + 1;  // the 120 Hz high-pass, then the bands
    static constexpr int maxDelaySamples = 48000;

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using Ratios = std::array<float, numBands>;
    using SectionCoefficients = BalanceSections::Coefficients;

    void processChunk (const juce::dsp::AudioBlock<float>& block) noexcept;
    void updateCoefficients() noexcept;
    void splitBands (const juce::dsp::AudioBlock<float>& block) noexcept;
    void filterBands (int channel) noexcept;
    void followBands (int index, Ratios& ratios) noexcept;
    void accumulateMeasurement (const Ratios& ratios) noexcept;
    void computeCorrections (const Ratios& ratios, Ratios& corrections) noexcept;
    void updateEqualiser (int index, const Ratios& corrections) noexcept;
    void rampTracks (const std::array<SectionCoefficients, numBands>& targets) noexcept;
    void runEqualiser (const juce::dsp::AudioBlock<float>& block) noexcept;
    void delayAudio (const juce::dsp::AudioBlock<float>& block) noexcept;
    bool isEqualiserTransparent() const noexcept;

    void designAnalysisFilters (double rate, bool topBandHighPass) noexcept;
    SectionCoefficients designSection (int band, float gain) const noexcept;
    int windowSamplesFor (float seconds) const noexcept;
    int wrap (int index) const noexcept;

    // Prepared values.
    double sampleRate = 0.0;
    int numChannels = 1, maxBlockSize = 0, blockLength = 0, analysedChannels = 1;
    juce::dsp::ProcessSpec spec { 0.0, 0, 1 };

    std::array<float, numBands> attackCoefficients {}, releaseCoefficients {};
    float trackSmoothing = 0.05f;

    std::array<float, numBands> measurementSums {};
    int32_t measurementCount = 0, measurementWindowSamples = 1;

    int32_t gainWindowCount = 0;
    std::array<float, numBands> correctionSums {};

    juce::AudioBuffer<float> analysisBuffer, bandBuffers;
    std::array<float, numBands> followerStates {};

    std::array<Coefficients::Ptr, numAnalysisFilters> analysisCoefficients;
    std::array<std::array<FilterSection, numAnalysisFilters>, 2> analysisStates {};

    // What the analysis filters were last designed from, so unchanged settings skip the design.
    struct FilterDesign
    {
        double rate = 0.0;
        float q = 0.0f;
        bool topBandHighPass = false;
    };

    FilterDesign designedFilters;

    // Equaliser states per channel and section (transposed direct form II).
    std::array<std::array<std::array<float, 2>, numBands>, 2> sectionStates {};

    // The coefficient rings, interleaved: numTracks values per position.
    std::vector<float> coefficientTracks;
    std::array<float, numTracks> smoothingState {};
    int ringLength = 1;
    int32_t trackWriteIndex = 0, trackReadIndex = 0;

    BlockDelayLine delayLine { maxDelaySamples };
    bool equaliserAtRest = false;

    AnalysisResampler toAnalysisRate, fromAnalysisRate;
    BalanceSections sections;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Balance)
};
