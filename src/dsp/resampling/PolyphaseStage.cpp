#include "PolyphaseStage.h"
#include "../CpuDispatch.h"
#include "KaiserDesign.h"

#include <cmath>
#include <cstring>
#include <numeric>

namespace
{
    // Vectors of doubles read from anywhere: rows and windows start at any sample.
    using Pair = double __attribute__ ((vector_size (16), aligned (8), may_alias));
    using Quad = double __attribute__ ((vector_size (32), aligned (8), may_alias));

    /** Sums of a[i] b[i] for each of numSeries series b, sharing the loads of a; length is a
        multiple of 4. Four independent partial sums per series keep the multiply-adds pipelined,
        and each series is summed in the same order whatever numSeries is. */
    template <typename Vector, size_t numSeries>
    __attribute__ ((always_inline)) inline void sumsOfProducts (const double* a, const double* const* b, int length,
                                                                double* sums) noexcept
    {
        constexpr int lanes = (int) (sizeof (Vector) / sizeof (double));
        const auto* x = reinterpret_cast<const Vector*> (a);
        const Vector* y[numSeries];
        Vector s[numSeries][4] {};
        const int count = length / lanes;
        int i = 0;

        for (size_t series = 0; series < numSeries; ++series)
            y[series] = reinterpret_cast<const Vector*> (b[series]);

        for (; i + 4 <= count; i += 4)
            for (size_t series = 0; series < numSeries; ++series)
                for (size_t k = 0; k < 4; ++k)
                    s[series][k] += x[i + (int) k] * y[series][i + (int) k];

        for (; i < count; ++i)
            for (size_t series = 0; series < numSeries; ++series)
                s[series][0] += x[i] * y[series][i];

        for (size_t series = 0; series < numSeries; ++series)
        {
            double lane[(size_t) lanes];
            const auto total = (s[series][0] + s[series][1]) + (s[series][2] + s[series][3]);
            std::memcpy (lane, &total, sizeof (lane));
            double sum = 0.0;

            for (int l = 0; l < lanes; ++l)
                sum += lane[l];

            sums[series] = sum;
        }
    }

    template <typename Vector>
    __attribute__ ((always_inline)) inline void dotProductsOf (const double* a, const double* const* b, int numSeries,
                                                               int length, double* sums) noexcept
    {
        if (numSeries == 2)
            sumsOfProducts<Vector, 2> (a, b, length, sums);
        else
            sumsOfProducts<Vector, 1> (a, b, length, sums);
    }

    // Machines with AVX2 and FMA take four lanes and fused multiply-adds, others two lanes.
    VANTREL_DEFAULT_VERSION
    void dotProducts (const double* a, const double* const* b, int numSeries, int length, double* sums) noexcept
    {
        dotProductsOf<Pair> (a, b, numSeries, length, sums);
    }

   #if VANTREL_CPU_DISPATCH
    __attribute__ ((target ("arch=x86-64-v3")))
    void dotProducts (const double* a, const double* const* b, int numSeries, int length, double* sums) noexcept
    {
        dotProductsOf<Quad> (a, b, numSeries, length, sums);
    }
   #endif

    /** Millihertz as an integer, so rates compare and reduce exactly. */
    juce::int64 toMillihertz (double rate)
    {
        return juce::jmax ((juce::int64) 1, (juce::int64) std::llround (rate * 1000.0));
    }
}

void PolyphaseStage::prepare (double inputRate, double outputRate, double cutoff, double transitionWidth,
                              double attenuationDb, double startOffset, int numChannels, int maxInputLength)
{
    const auto in = toMillihertz (inputRate), out = toMillihertz (outputRate);
    const auto divisor = std::gcd (in, out);
    const auto numerator = in / divisor;
    denominator = out / divisor;
    stepWhole = (int) (numerator / denominator);
    stepFraction = numerator % denominator;
    numPhases = (int) juce::jmin ((juce::int64) maxPhases, denominator);

    const double span = KaiserDesign::span (attenuationDb, transitionWidth / inputRate);
    numTaps = juce::jmax (4, ((int) std::ceil (span) + 3) / 4 * 4);

    const double shape = KaiserDesign::beta (attenuationDb);
    const double halfSpan = 0.5 * numTaps;
    table.resize ((size_t) (numPhases + 1) * (size_t) numTaps);

    for (int phase = 0; phase <= numPhases; ++phase)
    {
        // Row p serves outputs p / numPhases of a sample after the input at tap numTaps / 2 - 1.
        for (int tap = 0; tap < numTaps; ++tap)
        {
            const double t = (double) phase / numPhases + halfSpan - 1.0 - tap;
            table[(size_t) (phase * numTaps + tap)] = KaiserDesign::lowPass (t, cutoff / inputRate)
                                                       * KaiserDesign::window (t / halfSpan, shape);
        }
    }

    const double whole = std::floor (startOffset);
    startFraction = std::llround ((startOffset - whole) * (double) denominator);
    const int firstCursor = numTaps + (int) whole + (int) (startFraction / denominator);
    startFraction %= denominator;

    const auto maxOutput = (int) ((juce::int64) maxInputLength * denominator / numerator) + 1;
    prepareBuffers (numChannels, numTaps, maxInputLength, maxOutput, firstCursor);
    fraction = startFraction;
}

void PolyphaseStage::reset() noexcept
{
    ResamplerStage::reset();
    fraction = startFraction;
}

int PolyphaseStage::render() noexcept
{
    const int lookAhead = numTaps / 2;
    int count = 0;

    for (; cursor + lookAhead < windowLength; ++count)
    {
        // With a row for every position (the common ratios) the phase is the fraction itself:
        // no 64-bit divisions per output.
        const auto scaled = fraction * numPhases;
        const auto exact = numPhases == denominator;
        const auto phase = exact ? (int) fraction : (int) (scaled / denominator);
        const double blend = exact ? 0.0 : (double) (scaled % denominator) / (double) denominator;
        const double* row = table.data() + (size_t) phase * (size_t) numTaps;

        // Channels in pairs, each pair in one pass over the row.
        for (int ch = 0; ch < window.getNumChannels(); ch += 2)
        {
            const int pair = juce::jmin (2, window.getNumChannels() - ch);
            const double* first[2] {};
            double values[2] {}, next[2] {};

            for (int k = 0; k < pair; ++k)
                first[k] = window.getReadPointer (ch + k, cursor - lookAhead + 1);

            dotProducts (row, first, pair, numTaps, values);

            if (blend > 0.0)
                dotProducts (row + numTaps, first, pair, numTaps, next);

            for (int k = 0; k < pair; ++k)
                output.setSample (ch + k, count, blend > 0.0 ? values[k] + blend * (next[k] - values[k]) : values[k]);
        }

        cursor += stepWhole;
        fraction += stepFraction;

        if (fraction >= denominator)
        {
            fraction -= denominator;
            ++cursor;
        }
    }

    return count;
}
