/*
 * Kaiser-window FIR design pieces: the shape parameter and span implied by an attenuation and
 * transition width, the normalised window itself (built on a power series for I0), and the ideal
 * sinc low-pass that callers multiply by the window.
 */
#include "KaiserDesign.h"

#include <cmath>

namespace
{
    /** Modified Bessel function of the first kind, order 0; the series converges fast for the
        betas used here (below 20). */
    double besselI0 (double x)
    {
        const double quarterSquare = 0.25 * x * x;
        double term = 1.0, sum = 1.0;

        // Stops once a term falls below 1e-17 of the sum, or after 199 terms at most.
        for (int k = 1; k < 200 && term > 1.0e-17 * sum; ++k)
        {
            // Each term is the previous one times (x²/4)/k², giving (x²/4)^k / (k!)².
            term *= quarterSquare / ((double) k * (double) k);
            sum += term;
        }

        return sum;
    }
}

double KaiserDesign::beta (double attenuationDb)
{
    if (attenuationDb > 50.0)
        return 0.1102 * (attenuationDb - 8.7);

    if (attenuationDb >= 21.0)
        return 0.5842 * std::pow (attenuationDb - 21.0, 0.4) + 0.07886 * (attenuationDb - 21.0);

    // Below 21 dB a beta of 0 makes the window rectangular.
    return 0.0;
}

double KaiserDesign::span (double attenuationDb, double transitionWidth)
{
    constexpr double twoPi = 6.283185307179586;
    return (attenuationDb - 7.95) / (2.285 * twoPi * transitionWidth);
}

double KaiserDesign::window (double x, double shape)
{
    if (x < -1.0 || x > 1.0)
        return 0.0;

    // Dividing by I0(beta) makes the window exactly 1 at x = 0.
    return besselI0 (shape * std::sqrt (1.0 - x * x)) / besselI0 (shape);
}

double KaiserDesign::lowPass (double t, double cutoff)
{
    constexpr double pi = 3.141592653589793;

    // This is the t → 0 limit of the sinc, so a cutoff of 0.25 gives 0.5.
    if (t == 0.0)
        return 2.0 * cutoff;

    return std::sin (2.0 * pi * cutoff * t) / (pi * t);
}
