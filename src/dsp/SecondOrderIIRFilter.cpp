/*
 * Re-derives a biquad for any sample rate from coefficients given at 48 kHz. The constructor
 * inverts the bilinear transform once to recover corner angle, Q and gains, and prepare maps them
 * back at the new rate. process runs Direct Form II per channel in double precision, keeping two
 * state values per channel between calls; prepare must come first, since it sizes that state.
 */
#include "SecondOrderIIRFilter.h"

#include <cfloat>
#include <cmath>

SecondOrderIIRFilter::SecondOrderIIRFilter (double b0, double b1, double b2, double a1, double a2)
    : coefficients48k { b0, b1, b2, a1, a2 },
      coefficients (coefficients48k)
{
    // a1 + a2 + 1 and a2 - a1 + 1 are the denominator's value at DC and at Nyquist; their ratio
    // gives k, the tangent of the warped corner.
    const auto k = std::sqrt ((a1 + a2 + 1.0) / (a2 - a1 + 1.0));

    q = k / ((2.0 - 2.0 * a2) / (a2 - a1 + 1.0));
    warpAngle = std::atan (k);
    // highGain and lowGain are numerator over denominator at z = -1 and z = 1, the response at
    // Nyquist and at DC.
    highGain = (b0 - b1 + b2) / (a2 - a1 + 1.0);
    bandGain = (b0 - b2) / (1.0 - a2);
    lowGain = (b0 + b1 + b2) / (a1 + a2 + 1.0);
}

void SecondOrderIIRFilter::prepare (double sampleRate, int newNumChannels)
{
    numChannels = juce::jmax (0, newNumChannels);
    state1.assign ((size_t) numChannels, 0.0);
    state2.assign ((size_t) numChannels, 0.0);

    // 48 kHz, and any zero, negative or NaN rate, keep the given coefficients unchanged.
    if (sampleRate == 48000.0 || ! (sampleRate > 0.0))
    {
        coefficients = coefficients48k;
        return;
    }

    // A corner at or above Nyquist would flip the sign of W and make the filter unstable:
    // keep it just below, where the whole band sees the low gain.
    const auto angle = juce::jmin (warpAngle * 48000.0 / sampleRate, 0.499 * juce::MathConstants<double>::pi);
    const auto w = std::tan (angle);
    const auto wSquared = w * w;
    // d is the analogue section's a0 after mapping; every coefficient is divided by it so a0 stays
    // 1.
    const auto d = 1.0 + w / q + wSquared;

    coefficients.b0 = (highGain + bandGain * w / q + lowGain * wSquared) / d;
    coefficients.b1 = 2.0 * (lowGain * wSquared - highGain) / d;
    coefficients.b2 = (highGain - bandGain * w / q + lowGain * wSquared) / d;
    coefficients.a1 = 2.0 * (wSquared - 1.0) / d;
    coefficients.a2 = (1.0 - w / q + wSquared) / d;
}

void SecondOrderIIRFilter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto [b0, b1, b2, a1, a2] = coefficients;
    // Buffer channels beyond those prepared pass through untouched.
    const auto channels = juce::jmin (buffer.getNumChannels(), numChannels);

    for (int channel = 0; channel < channels; ++channel)
    {
        auto* samples = buffer.getWritePointer (channel);
        auto s1 = state1[(size_t) channel];
        auto s2 = state2[(size_t) channel];

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // w is the internal Direct Form II value; s1 and s2 hold its last two values, kept in
            // double across blocks.
            const auto w = (double) samples[i] - a1 * s1 - a2 * s2;
            const auto y = b0 * w + b1 * s1 + b2 * s2;
            s2 = s1;
            s1 = w;

            // Limited to the float range so an extreme sample never reaches the next stage as Inf.
            samples[i] = std::abs (y) <= 1.0e-8 ? 0.0f : (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, y);
        }

        state1[(size_t) channel] = s1;
        state2[(size_t) channel] = s2;
    }
}

// Clears only the state; the coefficients stay as prepared.
void SecondOrderIIRFilter::reset() noexcept
{
    std::fill (state1.begin(), state1.end(), 0.0);
    std::fill (state2.begin(), state2.end(), 0.0);
}
