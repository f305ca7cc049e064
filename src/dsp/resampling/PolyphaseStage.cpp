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

    /** Sum of a[i] b[i]; length is a multiple of 4. Four independent partial sums keep the
        multiply-adds pipelined. */
    template <typename Vector>
    __attribute__ ((always_inline)) inline double sumOfProducts (const double* a, const double* b, int length) noexcept
    {
        constexpr int lanes = (int) (sizeof (Vector) / sizeof (double));
        const auto* x = reinterpret_cast<const Vector*> (a);
        const auto* y = reinterpret_cast<const Vector*> (b);
        const int count = length / lanes;
        Vector s0 {}, s1 {}, s2 {}, s3 {};
        int i = 0;

        for (; i + 4 <= count; i += 4)
        {
            s0 += x[i] * y[i];
            s1 += x[i + 1] * y[i + 1];
            s2 += x[i + 2] * y[i + 2];
            s3 += x[i + 3] * y[i + 3];
        }

        for (; i < count; ++i)
            s0 += x[i] * y[i];

        double s[(size_t) lanes];
        const auto total = (s0 + s1) + (s2 + s3);
        std::memcpy (s, &total, sizeof (s));
        double sum = 0.0;

        for (int lane = 0; lane < lanes; ++lane)
            sum += s[lane];

        return sum;
    }

    // Machines with AVX2 and FMA take four lanes and fused multiply-adds, others two lanes.
    VANTREL_DEFAULT_VERSION
    double dotProduct (const double* a, const double* b, int length) noexcept
    {
        return sumOfProducts<Pair> (a, b, length);
    }

   #if VANTREL_CPU_DISPATCH
    __attribute__ ((target ("arch=x86-64-v3")))
    double dotProduct (const double* a, const double* b, int length) noexcept
    {
        return sumOfProducts<Quad> (a, b, length);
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
        const auto scaled = fraction * numPhases;
        const auto phase = (int) (scaled / denominator);
        const double blend = (double) (scaled % denominator) / (double) denominator;
        const double* row = table.data() + (size_t) phase * (size_t) numTaps;

        for (int ch = 0; ch < window.getNumChannels(); ++ch)
        {
            const double* first = window.getReadPointer (ch, cursor - lookAhead + 1);
            double value = dotProduct (row, first, numTaps);

            if (blend > 0.0)
                value += blend * (dotProduct (row + numTaps, first, numTaps) - value);

            output.setSample (ch, count, value);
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
