#include "SymmetricFir.h"
#include "CpuDispatch.h"

#include <algorithm>

namespace
{
    /** out[i] = sum over k < numTaps of line[i + k] * taps[k], with the mirrored taps paired:
        (line[i + k] + line[i + last - k]) * taps[k] for k below the middle, in increasing k,
        then the middle tap of an odd length. */
    template <size_t width>
    __attribute__ ((always_inline))
    inline void sumTaps (const float* __restrict line, const float* __restrict taps, size_t numTaps,
                         float* __restrict out, size_t n) noexcept
    {
        const auto last = numTaps - 1, pairs = numTaps / 2;

        for (size_t start = 0; start < n; start += width)
        {
            const auto count = std::min (width, n - start);
            const auto* x = line + start;
            float sums[width] {};

            for (size_t k = 0; k < pairs; ++k)
            {
                const auto t = taps[k];

                if (count == width)
                    for (size_t i = 0; i < width; ++i)
                        sums[i] += (x[i + k] + x[i + last - k]) * t;
                else
                    for (size_t i = 0; i < count; ++i)
                        sums[i] += (x[i + k] + x[i + last - k]) * t;
            }

            if (numTaps % 2 == 1)
                for (size_t i = 0; i < count; ++i)
                    sums[i] += x[i + pairs] * taps[pairs];

            std::copy (sums, sums + count, out + start);
        }
    }

    // Sixteen lanes with AVX-512, eight with AVX2, four elsewhere. None fuses multiply-adds, so all
    // round alike: AVX-512 has fused ones of its own, so contraction is turned off there.
    VANTREL_DEFAULT_VERSION
    void filterBlock (const float* line, const float* taps, size_t numTaps, float* out, size_t n) noexcept
    {
        sumTaps<32> (line, taps, numTaps, out, n);
    }

   #if VANTREL_CPU_DISPATCH
    __attribute__ ((target ("avx2")))
    void filterBlock (const float* line, const float* taps, size_t numTaps, float* out, size_t n) noexcept
    {
        sumTaps<64> (line, taps, numTaps, out, n);
    }

    __attribute__ ((target ("avx512f"), optimize ("fp-contract=off")))
    void filterBlock (const float* line, const float* taps, size_t numTaps, float* out, size_t n) noexcept
    {
        sumTaps<128> (line, taps, numTaps, out, n);
    }
   #endif
}

void SymmetricFir::prepare (const float* newTaps, int newNumTaps, int numChannels, int newMaxBlockSize)
{
    numTaps = juce::jmax (0, newNumTaps);
    maxBlockSize = juce::jmax (1, newMaxBlockSize);

    taps.allocate ((size_t) juce::jmax (1, numTaps), true);
    if (numTaps > 0)
        std::copy (newTaps, newTaps + numTaps, taps.get());

    for (int k = 0; k < numTaps; ++k)
        jassertquiet (taps[k] == taps[numTaps - 1 - k]);

    lines.setSize (juce::jmax (1, numChannels), juce::jmax (0, numTaps - 1) + maxBlockSize);
    reset();
}

void SymmetricFir::reset() noexcept
{
    lines.clear();
}

void SymmetricFir::process (int channel, float* samples, int numSamples) noexcept
{
    jassert (juce::isPositiveAndBelow (channel, lines.getNumChannels()) && numSamples <= maxBlockSize);

    if (numTaps == 0 || numSamples <= 0)
        return;

    const auto history = numTaps - 1;
    auto* line = lines.getWritePointer (channel);

    std::copy (samples, samples + numSamples, line + history);
    filterBlock (line, taps.get(), (size_t) numTaps, samples, (size_t) numSamples);
    std::copy (line + numSamples, line + numSamples + history, line);
}
