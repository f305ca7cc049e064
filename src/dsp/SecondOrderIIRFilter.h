#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <vector>

/** A biquad built from a coefficient set valid at 48 kHz, re-derived for any other rate.

    The 48 kHz set is split into its shelving-filter parameters (corner, Q and the gains at the
    bottom, middle and top of the band), which are then mapped back through the bilinear transform
    at the prepared rate, so the analogue response it stands for is kept at every rate.
*/
class SecondOrderIIRFilter
{
public:
    struct Coefficients
    {
        double b0, b1, b2, a1, a2;  // a0 = 1
    };

    SecondOrderIIRFilter (double b0, double b1, double b2, double a1, double a2);

    /** Derives the coefficients for this rate and clears the state. */
    void prepare (double sampleRate, int numChannels);

    /** Filters the first prepared channels in place, in double precision (Direct Form II). */
    void process (juce::AudioBuffer<float>& buffer) noexcept;

    void reset() noexcept;

    const Coefficients& getCoefficients() const noexcept    { return coefficients; }

private:
    Coefficients coefficients48k, coefficients;
    double q = 0.0, highGain = 0.0, bandGain = 0.0, lowGain = 0.0, warpAngle = 0.0;
    int numChannels = 0;
    std::vector<double> state1, state2;

    JUCE_LEAK_DETECTOR (SecondOrderIIRFilter)
};
