#pragma once

#include "FilterSection.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/** Adds TPDF noise to the output at a level set by the dither mode ("Off", "Neutral", "Hyped",
    "Quiet"), shapes it with a fixed nine-section chain in the last two modes, and trims the block
    slightly when the processor runs oversampled. */
class DitherStage
{
public:
    DitherStage();

    void prepare (double sampleRate, int numChannels, int maxBlockSize);

    /** Designs the shaping chain for the requested mode (2 or 3) at the prepared rate; other
        modes leave it as it is. Allocation-free, so it may run on the audio thread. */
    void rebuildShaping() noexcept;

    void process (const juce::dsp::AudioBlock<float>& block, bool applyTrim) noexcept;

    /** Peak of the TPDF noise for a mode: 0 for "Off" and any unknown mode. */
    static float amplitudeForMode (int mode) noexcept;

    static constexpr float trimGain = 0.9998273f;
    static constexpr int numShapingSections = 9;

    /** Requested mode 0..3, written by the processor before each block. */
    int mode = 0;

private:
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using SectionStates = std::array<FilterSection, numShapingSections>;

    void addNoise (const juce::dsp::AudioBlock<float>& block) noexcept;
    void shapeNoise (float* noise, int numSamples, SectionStates& states) const noexcept;

    juce::AudioBuffer<float> noiseBuffer;
    juce::Random random;
    float amplitude = 0.0f;
    int appliedMode = 0;
    juce::dsp::ProcessSpec spec { 48000.0, 0, 0 };
    std::array<Coefficients::Ptr, numShapingSections> shapingCoefficients;
    std::vector<SectionStates> shapingStates;   // one set per channel

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DitherStage)
};
