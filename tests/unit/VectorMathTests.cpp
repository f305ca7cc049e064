#include "dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// The gain computers' exp and log must stay within a few units in the last place of the library's,
// so the single-precision gains they feed come out the same.
TEST (VectorMath, ExpAndLogMatchTheLibraryToAFewUlps)
{
    struct Range
    {
        const char* name;
        double low, high;
    };

    std::mt19937_64 random (7);
    constexpr double tolerance = 1.0e-15;   // relative

    for (const auto& range : { Range { "decibel gains", -12.0, 12.0 }, Range { "tiny arguments", -1.0e-6, 1.0e-6 },
                               Range { "full range", -700.0, 700.0 } })
    {
        SCOPED_TRACE (range.name);
        std::uniform_real_distribution<double> x (range.low, range.high);

        for (int i = 0; i < 200000; ++i)
        {
            const auto value = x (random);
            ASSERT_NEAR (VectorMath::exp (value) / std::exp (value), 1.0, tolerance) << value;
        }
    }

    for (const auto& range : { Range { "levels in dB", -900.0, 770.0 }, Range { "near 1", -1.0e-3, 1.0e-3 } })
    {
        SCOPED_TRACE (range.name);
        std::uniform_real_distribution<double> exponent (range.low, range.high);

        for (int i = 0; i < 200000; ++i)
        {
            // Levels as powers of ten; near 1, as offsets from it (where a log's relative error shows).
            const auto value = range.high > 1.0 ? std::pow (10.0, exponent (random) / 20.0) : 1.0 + exponent (random);
            ASSERT_NEAR (VectorMath::log (value), std::log (value), tolerance * std::abs (std::log (value))) << value;
        }
    }

    EXPECT_EQ (VectorMath::exp (0.0), 1.0);
    EXPECT_EQ (VectorMath::log (1.0), 0.0);
    EXPECT_GT (VectorMath::exp (-1000.0), 0.0);      // clamped, never 0 or a denormal
    EXPECT_TRUE (std::isfinite (VectorMath::exp (1000.0)));
}
