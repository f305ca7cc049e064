#include "TruePeakInterpolator.h"
#include "CpuDispatch.h"

namespace
{
    constexpr int filterLength = 2 * TruePeakInterpolator::minimumDelay + 1;

    /** Tap j of the windowed sinc, cut off at the host rate's Nyquist frequency. */
    double windowedSinc (int j)
    {
        const auto pi = juce::MathConstants<double>::pi;
        const auto m = (j - TruePeakInterpolator::minimumDelay) / (double) TruePeakInterpolator::factor;
        const auto sinc = m == 0.0 ? 1.0 : std::sin (pi * m) / (pi * m);
        return sinc * 0.5 * (1.0 - std::cos (2.0 * pi * j / (filterLength - 1)));
    }

    constexpr int lanes = 16;

    /** One phase of the upsampled block: output i (every factor-th sample of `up`) is raised to the
        magnitude of the sum, tap by tap in order, of the coefficients times the inputs from newest[i]
        back. Outputs are taken `lanes` at a time side by side, so the loop vectorises while each sum
        adds in the same order; no fused multiply-adds in any version, which would round differently. */
    VANTREL_CLONED_FOR ("avx2")
    void raisePhase (const float* newest, const float* coefficients, int taps, float* up, int numOutputs) noexcept
    {
        constexpr auto factor = TruePeakInterpolator::factor;

        auto raise = [&] (int start, auto count)
        {
            float sums[lanes] {};

            for (int k = 0; k < taps; ++k)
                for (int j = 0; j < (int) count; ++j)
                    sums[j] += coefficients[k] * newest[start + j - k];

            for (int j = 0; j < (int) count; ++j)
            {
                auto& out = up[factor * (start + j)];
                out = juce::jmax (std::abs (out), std::abs (sums[j]));
            }
        };

        int i = 0;

        for (; i + lanes <= numOutputs; i += lanes)
            raise (i, std::integral_constant<int, lanes> {});

        for (; i < numOutputs; ++i)
            raise (i, std::integral_constant<int, 1> {});
    }
}

void TruePeakInterpolator::prepare (int numChannels, int maxBlockSize, int delay)
{
    // Upsampled sample factor x n + p is the zero-stuffed input filtered by taps j, with
    // j = (p - extra) mod factor + factor x k, reading host sample n - lag - k.
    const auto extra = juce::jmax (0, delay - minimumDelay);
    const auto whole = extra / factor, part = extra % factor;

    for (int p = 0; p < factor; ++p)
    {
        auto& phase = phases[(size_t) p];
        const auto first = p >= part ? p - part : p - part + factor;
        phase.lag = p >= part ? whole : whole + 1;
        phase.coefficients.fill (0.0f);

        for (int k = 0; first + factor * k < filterLength; ++k)
            phase.coefficients[(size_t) k] = (float) windowedSinc (first + factor * k);
    }

    historyLength = whole + 1 + tapsPerPhase;
    history.assign ((size_t) juce::jmax (0, numChannels), std::vector<float> ((size_t) (historyLength + juce::jmax (1, maxBlockSize))));
}

void TruePeakInterpolator::reset()
{
    for (auto& line : history)
        std::fill (line.begin(), line.end(), 0.0f);
}

void TruePeakInterpolator::raiseToPeaks (const juce::dsp::AudioBlock<const float>& input,
                                         const juce::dsp::AudioBlock<float>& upsampled) noexcept
{
    const auto numChannels = juce::jmin (input.getNumChannels(), upsampled.getNumChannels(), history.size());
    const auto numSamples = (int) juce::jmin (input.getNumSamples(), upsampled.getNumSamples() / (size_t) factor);

    for (size_t c = 0; c < numChannels; ++c)
    {
        auto& line = history[c];
        const auto fits = juce::jmin (numSamples, (int) line.size() - historyLength);
        std::copy (input.getChannelPointer (c), input.getChannelPointer (c) + fits, line.begin() + historyLength);
        auto* up = upsampled.getChannelPointer (c);

        for (int p = 0; p < factor; ++p)
        {
            const auto& phase = phases[(size_t) p];
            raisePhase (line.data() + historyLength - phase.lag, phase.coefficients.data(), tapsPerPhase, up + p, fits);
        }

        std::copy (line.begin() + fits, line.begin() + fits + historyLength, line.begin());
    }
}
