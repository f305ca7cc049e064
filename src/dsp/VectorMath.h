#pragma once

#include <cstdint>
#include <cstring>

/** exp and the natural log in double precision, written without branches or library calls so that
    a loop over a block of values compiles to vector code (the file needs -fno-trapping-math for
    the selects around them; that changes no result).

    Both stay within a few units in the last place of std::exp and std::log: far below the
    rounding of the single-precision gains they feed. */
namespace VectorMath
{
    #define VECTOR_MATH_INLINE inline __attribute__ ((always_inline))

    VECTOR_MATH_INLINE double fromBits (std::uint64_t bits) noexcept   { double d; std::memcpy (&d, &bits, sizeof d); return d; }
    VECTOR_MATH_INLINE std::uint64_t toBits (double d) noexcept        { std::uint64_t bits; std::memcpy (&bits, &d, sizeof d); return bits; }

    /** Adding it rounds a double of magnitude below 2^51 to an integer, held in its low bits. */
    constexpr double integerShifter = 6755399441055744.0;   // 1.5 x 2^52
    constexpr double ln2High = 6.93147180369123816490e-01, ln2Low = 1.90821492927058770002e-10;

    /** e^x for any finite x; results below 1e-307 or above 1e307 are clamped near those bounds. */
    VECTOR_MATH_INLINE double exp (double x) noexcept
    {
        x = x < -708.0 ? -708.0 : (x > 709.0 ? 709.0 : x);

        // x = n ln 2 + r with |r| <= ln 2 / 2; e^r from its Taylor series to r^12 (error < 2e-16).
        const auto shifted = x * 1.4426950408889634 + integerShifter;
        const auto n = shifted - integerShifter;
        const auto r = (x - n * ln2High) - n * ln2Low;

        auto p = 1.0 / 479001600.0;
        p = p * r + 1.0 / 39916800.0;
        p = p * r + 1.0 / 3628800.0;
        p = p * r + 1.0 / 362880.0;
        p = p * r + 1.0 / 40320.0;
        p = p * r + 1.0 / 5040.0;
        p = p * r + 1.0 / 720.0;
        p = p * r + 1.0 / 120.0;
        p = p * r + 1.0 / 24.0;
        p = p * r + 1.0 / 6.0;
        p = p * r + 0.5;
        p = p * r + 1.0;
        p = p * r + 1.0;

        // 2^n straight into the exponent field.
        return p * fromBits ((toBits (shifted) + 1023) << 52);
    }

    /** ln x for positive normal x (anything else gives a meaningless finite value). */
    VECTOR_MATH_INLINE double log (double x) noexcept
    {
        // x = 2^e m with m in [sqrt(1/2), sqrt(2)); the offset keeps the shifted difference positive.
        constexpr std::uint64_t sqrtHalfBits = 0x3fe6a09e667f3bcdULL, offset = (std::uint64_t) 1024 << 52;
        const auto bits = toBits (x);
        const auto biasedExponent = (bits - sqrtHalfBits + offset) >> 52;
        const auto m = fromBits (bits - ((biasedExponent - 1024) << 52));
        const auto e = fromBits (toBits (integerShifter) + biasedExponent - 1024) - integerShifter;

        // ln m = 2 atanh f = 2 (f + f^3/3 + ...), f = (m - 1) / (m + 1), |f| < 0.172 (error < 1e-16).
        const auto f = (m - 1.0) / (m + 1.0);
        const auto s = f * f;
        auto p = 1.0 / 23.0;
        p = p * s + 1.0 / 21.0;
        p = p * s + 1.0 / 19.0;
        p = p * s + 1.0 / 17.0;
        p = p * s + 1.0 / 15.0;
        p = p * s + 1.0 / 13.0;
        p = p * s + 1.0 / 11.0;
        p = p * s + 1.0 / 9.0;
        p = p * s + 1.0 / 7.0;
        p = p * s + 1.0 / 5.0;
        p = p * s + 1.0 / 3.0;

        return e * ln2High + (2.0 * f + (2.0 * f * s * p + e * ln2Low));
    }

    #undef VECTOR_MATH_INLINE
}
