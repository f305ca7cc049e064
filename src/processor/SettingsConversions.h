#pragma once

#include <algorithm>
#include <cmath>

/** The small conversions that turn parameter and internal-setting values into stage settings. */
namespace SettingsConversions
{
    /** Rounds half to even, the one rounding used for every choice value. */
    inline float roundHalfEven (float value) noexcept
    {
        return std::nearbyint (value);   // the default floating-point environment rounds to even
    }

    /** A choice value as an index: rounded half to even and limited to 0..numChoices-1 (NaN gives 0). */
    inline int choiceIndex (float value, int numChoices) noexcept
    {
        if (std::isnan (value))
            return 0;

        const auto limited = std::clamp (value, 0.0f, (float) (numChoices - 1));
        return (int) roundHalfEven (limited);
    }

    /** A flag stored as a float is set when it is not zero. */
    inline bool isSet (float flag) noexcept            { return flag != 0.0f; }

    inline float msToSeconds (float ms) noexcept       { return ms / 1000.0f; }

    /** Milliseconds as whole samples at a rate, truncated toward zero. */
    inline int msToSamples (float ms, double rate) noexcept
    {
        return (int) ((double) msToSeconds (ms) * rate);
    }

    /** "release" limited to 0..10; a non-finite value counts as 0.1919192. */
    inline float limitedRelease (float release) noexcept
    {
        return std::clamp (std::isfinite (release) ? release : 0.1919192f, 0.0f, 10.0f);
    }

    /** Below a release setting of 0.1 the main limiter's clip blend fades toward 1. */
    inline float clipBlend (float blend, float limitedReleaseValue) noexcept
    {
        const auto faded = limitedReleaseValue < 0.1f ? 1.0f + (blend - 1.0f) * limitedReleaseValue / 0.1f : blend;
        return std::clamp (faded, 0.0f, 1.0f);
    }

    /** The whole oversampling factor between two rates, at least 1. */
    inline int oversamplingFactor (double oversampledRate, double hostRate) noexcept
    {
        return std::max (1, (int) std::lround (oversampledRate / std::max (hostRate, 1.0)));
    }

    /** Extra delay that lengthens the main limiter's delay toward 0.3 ms in whole host samples. */
    inline int extraDelaySamples (double oversampledRate, double hostRate, int lookaheadSamples) noexcept
    {
        const auto factor = oversamplingFactor (oversampledRate, hostRate);
        const auto shortfall = std::max (0, (int) (oversampledRate * 0.00030000001192092895) - lookaheadSamples);
        return std::max (0, factor * (int) roundHalfEven ((float) shortfall / (float) factor));
    }

    /** Oversampled samples that make a delay a whole number of host samples. */
    inline int paddingToWholeHostSamples (int delaySamples, int factor) noexcept
    {
        return factor > 1 ? (factor - std::max (0, delaySamples) % factor) % factor : 0;
    }
}
