#pragma once

#include "dsp/resampling/MultiStageResampler.h"

#include <juce_dsp/juce_dsp.h>

/** Converts float blocks of one or two channels from one rate to another through a streaming
    linear-phase resampler, for the balance stage's analysis path. Each call returns a block over
    the wrapper's own buffer holding the samples ready so far: none at first, then about the
    input length times the rate ratio, varying from call to call. */
class AnalysisResampler
{
public:
    AnalysisResampler();
    ~AnalysisResampler();

    /** Designs the conversion and sizes every buffer (allocates: call while audio is stopped).
        Blocks passed to process may be up to the input ProcessSpec's maximum block size. */
    void setRates (const juce::dsp::ProcessSpec& input, const juce::dsp::ProcessSpec& output);

    /** Converts the block's channels (as many as the wrapper has); allocation-free. */
    juce::dsp::AudioBlock<float> process (const juce::dsp::AudioBlock<float>& block) noexcept;

    /** The longest block process can return, at least the output ProcessSpec's maximum. */
    int getMaximumOutputLength() const noexcept     { return floatBuffer.getNumSamples(); }

    double transitionBandPercent = 3.0;
    double attenuationDb = 100.0;

private:
    juce::dsp::ProcessSpec inputSpec { 0.0, 0, 0 }, outputSpec { 0.0, 0, 0 };
    int numChannels = 2;
    bool ratesMatch = false;

    juce::AudioBuffer<double> doubleBuffer;
    juce::AudioBuffer<float> floatBuffer;
    std::unique_ptr<MultiStageResampler> resampler;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalysisResampler)
};
