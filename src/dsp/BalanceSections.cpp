/*
 * Computes normalised biquad coefficients for the balance equaliser's six fixed bands. setRate has
 * to run before design at each new rate, because design reads only the cosines and sines that
 * setRate caches per band. design uses shelf formulas for the first and last band and peak
 * formulas for the inner four, then divides everything by a0.
 */
#include "BalanceSections.h"

#include <juce_core/juce_core.h>

#include <cmath>

void BalanceSections::setRate (double sampleRate) noexcept
{
    // A zero, negative or NaN rate returns early and leaves the previous angles (cosine 1, sine 0
    // if never set).
    if (! (sampleRate > 0.0))
        return;

    for (int band = 0; band < numBands; ++band)
    {
        // The frequency is held at 2 Hz or more before the angle is taken: 60 Hz at 48000 Hz gives
        // omega = 2π·60/48000 ≈ 0.00785.
        const auto omega = (2 * juce::MathConstants<float>::pi * juce::jmax (frequencyAt (sampleRate, band), 2.0f))
                           / static_cast<float> (sampleRate);
        angles[(size_t) band] = { std::cos (omega), std::sin (omega) };
    }
}

BalanceSections::Coefficients BalanceSections::design (int band, float gain, float q) const noexcept
{
    const auto [coso, sino] = angles[(size_t) band];
    // A is the square root of the linear gain, so a gain of 4 gives A = 2.
    const auto A = juce::jmax (0.0f, std::sqrt (gain));
    std::array<float, 6> c;

    // Only the outermost bands are shelves; the two branches differ only in the signs around
    // aminus1.
    if (band == 0 || band == numBands - 1)
    {
        const auto aminus1 = A - 1;
        const auto aplus1 = A + 1;
        const auto beta = sino * std::sqrt (A) / q;
        const auto aminus1TimesCoso = aminus1 * coso;

        if (band == 0)
            c = { A * (aplus1 - aminus1TimesCoso + beta), A * 2 * (aminus1 - aplus1 * coso), A * (aplus1 - aminus1TimesCoso - beta),
                  aplus1 + aminus1TimesCoso + beta, -2 * (aminus1 + aplus1 * coso), aplus1 + aminus1TimesCoso - beta };
        else
            c = { A * (aplus1 + aminus1TimesCoso + beta), A * -2 * (aminus1 + aplus1 * coso), A * (aplus1 + aminus1TimesCoso - beta),
                  aplus1 - aminus1TimesCoso + beta, 2 * (aminus1 - aplus1 * coso), aplus1 - aminus1TimesCoso - beta };
    }
    else
    {
        // For the peaks, alpha sets the bandwidth from Q, and the gain enters only through
        // alphaTimesA and alphaOverA.
        const auto alpha = sino / (q * 2);
        const auto c2 = -2 * coso;
        const auto alphaTimesA = alpha * A;
        const auto alphaOverA = alpha / A;
        c = { 1 + alphaTimesA, c2, 1 - alphaTimesA, 1 + alphaOverA, c2, 1 - alphaOverA };
    }

    const auto a0 = c[3];
    // Every term is divided by a0, which is then left out, giving { b0, b1, b2, a1, a2 }.
    return { c[0] / a0, c[1] / a0, c[2] / a0, c[4] / a0, c[5] / a0 };
}

float BalanceSections::frequencyAt (double sampleRate, int band) noexcept
{
    // At 22050 Hz the 15360 Hz band is capped at 0.49 × 22050 = 10804.5 Hz.
    return juce::jmin (bandFrequencies[(size_t) band], (float) (0.49 * sampleRate));
}
