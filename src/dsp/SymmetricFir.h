#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A linear-phase FIR filter run directly in the time domain, with no latency of its own beyond
    the response's. Each pair of mirrored taps costs one multiply, and a run of outputs keeps its
    sums in registers across all the taps, so a response of a few hundred taps costs far less than
    a block FFT convolution of it. */
class SymmetricFir
{
public:
    /** Takes its own copy of the taps, which must read the same forwards and backwards. Not on
        the audio thread: it allocates. */
    void prepare (const float* taps, int numTaps, int numChannels, int maxBlockSize);

    void reset() noexcept;

    /** Filters up to maxBlockSize samples of one channel in place. */
    void process (int channel, float* samples, int numSamples) noexcept;

    int getNumTaps() const noexcept { return numTaps; }

private:
    juce::HeapBlock<float> taps;
    int numTaps = 0, maxBlockSize = 0;
    // Per channel: the last numTaps - 1 inputs, then room for one block.
    juce::AudioBuffer<float> lines;
};
