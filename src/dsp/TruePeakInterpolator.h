#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/** Reads inter-sample peaks at four times the host rate the way loudness meters do (ITU-R
    BS.1770): a short Hann-windowed sinc, 12 taps per phase.

    Its gentle slope lets part of the images of the highest frequencies through, so dense highs
    read up to a few tenths of a dB above what steep half-band filters show. A detector that
    takes the larger of the two readings misses no peak that either kind of meter sees.

    The output is delayed by a chosen number of upsampled samples, so that it lines up with
    another upsampler's output.
*/
class TruePeakInterpolator
{
public:
    static constexpr int factor = 4;

    /** The smallest delay the filter allows, in upsampled samples: half its length. */
    static constexpr int minimumDelay = 24;

    /** Sizes the history for blocks of up to maxBlockSize host samples; the output lags the
        input by `delay` upsampled samples, or by minimumDelay when that is more. */
    void prepare (int numChannels, int maxBlockSize, int delay);
    void reset();

    /** Where an impulse leaves an oversampler's upsampling path, in upsampled samples: the
        delay that lines this reading up with it. Leaves the oversampler reset. */
    template <typename Upsampler>
    static int upsamplingDelay (Upsampler& oversampler, int numChannels, int maxBlockSize);

    /** Raises each sample of `upsampled` (factor x the input's length, same channels) to its
        magnitude or the interpolated magnitude at the same instant, whichever is larger. */
    void raiseToPeaks (const juce::dsp::AudioBlock<const float>& input, const juce::dsp::AudioBlock<float>& upsampled) noexcept;

private:
    static constexpr int tapsPerPhase = 13;

    /** One output phase: the coefficients applied to the newest inputs, `lag` samples back. */
    struct Phase
    {
        std::array<float, tapsPerPhase> coefficients {};
        int lag = 0;
    };

    std::array<Phase, factor> phases;
    std::vector<std::vector<float>> history;
    int historyLength = 0;
};

template <typename Upsampler>
int TruePeakInterpolator::upsamplingDelay (Upsampler& oversampler, int numChannels, int blockSize)
{
    juce::AudioBuffer<float> impulse (numChannels, blockSize);
    const auto span = 2 * (int) std::ceil (oversampler.getLatencyInSamples()) + blockSize;
    auto largest = 0.0f;
    int delay = 0, position = 0;

    oversampler.reset();

    for (int start = 0; start < span; start += blockSize)
    {
        impulse.clear();

        if (start == 0)
            impulse.setSample (0, 0, 1.0f);

        const auto up = oversampler.processSamplesUp (juce::dsp::AudioBlock<const float> (impulse));

        for (int i = 0; i < (int) up.getNumSamples(); ++i, ++position)
        {
            if (std::abs (up.getSample (0, i)) > largest)
            {
                largest = std::abs (up.getSample (0, i));
                delay = position;
            }
        }
    }

    oversampler.reset();
    return delay;
}
