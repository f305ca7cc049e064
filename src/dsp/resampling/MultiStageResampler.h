#pragma once

#include "ResamplerStage.h"

#include <memory>
#include <vector>

/** Streaming linear-phase sample-rate converter for any two rates. Half-band stages take the
    power-of-two part of the ratio at the higher rates and one polyphase stage the rest at the
    lower end, where the sharp filter is cheapest. The response is -3 dB at (100 - transition
    band) percent of the lower Nyquist frequency and reaches the stop-band attenuation at that
    Nyquist frequency.

    The output is aligned with the input: output sample k lies at the time of input sample
    k x inputRate / outputRate. The converter holds its outputs back until their filters have
    seen the input they need, so early calls yield fewer samples (none at first), and each call
    yields a varying count. Only prepare allocates. */
class MultiStageResampler
{
public:
    MultiStageResampler();
    ~MultiStageResampler();

    void prepare (double inputRate, double outputRate, int maxInputLength, int numChannels,
                  double transitionBandPercent, double attenuationDb);

    /** Consumes numSamples (at most the prepared maximum) of every channel; returns the number
        of samples now readable from getOutput(). */
    int process (const double* const* input, int numSamples) noexcept;

    const double* const* getOutput() const noexcept;

    /** The largest count one call can return. */
    int getMaxOutputLength() const noexcept;

    int getMaxInputLength() const noexcept      { return maxInputLength; }

    void reset() noexcept;

private:
    std::vector<std::unique_ptr<ResamplerStage>> stages;

    // Equal rates pass the input through this copy.
    juce::AudioBuffer<double> passThrough;
    int maxInputLength = 0;
};
