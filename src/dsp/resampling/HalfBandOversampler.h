#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** Oversampling by 2, 4, ... 32 through a cascade of half-band equiripple FIR stages: the filters,
    the latency, the integer-latency delay and the output of juce::dsp::Oversampling<float> with
    filterHalfBandFIREquiripple, to the last bit.

    JUCE shifts each stage's whole filter state by one step per sample; here a stage keeps its
    history in a line and computes a block of outputs at a time, tap by tap across the samples,
    so every output sums exactly the same products in the same order, in vector lanes.
*/
class HalfBandOversampler
{
public:
    using Block = juce::dsp::AudioBlock<float>;

    /** factorLog2 0 is a plain copy; 1 to 5 stages double the rate each. */
    HalfBandOversampler (size_t numChannels, size_t factorLog2, bool isMaximumQuality, bool useIntegerLatency);
    ~HalfBandOversampler();

    /** Allocates for blocks of up to maximumSamples at the base rate; call off the audio thread. */
    void initProcessing (size_t maximumSamples);
    void reset() noexcept;

    /** The block at the oversampled rate, valid until the next call. */
    Block processSamplesUp (const juce::dsp::AudioBlock<const float>& input) noexcept;

    /** Brings the last upsampled block, as processed in place, back down into output. */
    void processSamplesDown (Block& output) noexcept;

    /** In base-rate samples, a whole number when integer latency is used. */
    float getLatencyInSamples() const noexcept;
    size_t getOversamplingFactor() const noexcept   { return (size_t) 1 << stages.size(); }

private:
    class Stage;

    float getUncompensatedLatency() const noexcept;

    size_t numChannels;
    bool useIntegerLatency;
    std::vector<std::unique_ptr<Stage>> stages;
    juce::AudioBuffer<float> copyBuffer;   // the output when there is no stage

    // JUCE's fractional delay that rounds the latency up to a whole number of samples.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Thiran> delay { 8 };
    float fractionalDelay = 0.0f;
    bool isReady = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HalfBandOversampler)
};
