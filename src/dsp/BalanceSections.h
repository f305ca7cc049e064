#pragma once

#include <array>

/** Designs the balance equaliser's sections: a low shelf, four peaks and a high shelf at fixed
    frequencies, normalised to { b0, b1, b2, a1, a2 }. The arithmetic is JUCE's own
    (IIR::ArrayCoefficients<float>), so the coefficients are identical, but the sine and cosine of
    each fixed frequency are taken once per rate rather than at every design. */
class BalanceSections
{
public:
    static constexpr int numBands = 6;
    static constexpr std::array<float, numBands> bandFrequencies { 60.0f, 120.0f, 480.0f, 1920.0f, 7680.0f, 15360.0f };

    using Coefficients = std::array<float, 5>;

    void setRate (double sampleRate) noexcept;

    /** The section of a band (0 the low shelf, numBands - 1 the high shelf) for a positive gain
        and Q. */
    Coefficients design (int band, float gain, float q) const noexcept;

    /** A band's frequency at a rate: at low rates the upper bands lie above the Nyquist
        frequency, where these designs turn unstable, so they move just below it. */
    static float frequencyAt (double sampleRate, int band) noexcept;

private:
    struct Angle
    {
        float cosine = 1.0f, sine = 0.0f;
    };

    std::array<Angle, numBands> angles {};
};
