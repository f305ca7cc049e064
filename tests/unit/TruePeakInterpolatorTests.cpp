#include "dsp/TruePeakInterpolator.h"

#include <ebur128.h>
#include <gtest/gtest.h>

namespace
{
    using Oversampler = juce::dsp::Oversampling<float>;

    constexpr double rate = 48000.0;
    constexpr int blockSize = 333;

    /** The true-peak stage's own upsampler: 4x through maximum-quality half-band filters. */
    std::unique_ptr<Oversampler> stageUpsampler()
    {
        auto oversampler = std::make_unique<Oversampler> (2, 2, Oversampler::filterHalfBandFIREquiripple, true, true);
        oversampler->initProcessing (blockSize);
        return oversampler;
    }

    /** Runs the signal through the upsampler and the interpolator lined up with it; returns
        the raised magnitudes and, in `plain`, the upsampler's own magnitudes. */
    std::vector<float> raisedPeaks (const juce::AudioBuffer<float>& signal, std::vector<float>& plain)
    {
        auto oversampler = stageUpsampler();
        TruePeakInterpolator interpolator;
        interpolator.prepare (signal.getNumChannels(), blockSize, TruePeakInterpolator::upsamplingDelay (*oversampler, signal.getNumChannels(), blockSize));
        interpolator.reset();

        std::vector<float> raised;
        plain.clear();

        for (int start = 0; start + blockSize <= signal.getNumSamples(); start += blockSize)
        {
            const auto block = juce::dsp::AudioBlock<const float> (signal).getSubBlock ((size_t) start, blockSize);
            const auto up = oversampler->processSamplesUp (block);

            for (size_t i = 0; i < up.getNumSamples(); ++i)
                plain.push_back (std::abs (up.getSample (0, (int) i)));

            interpolator.raiseToPeaks (block, up);

            for (size_t i = 0; i < up.getNumSamples(); ++i)
                raised.push_back (up.getSample (0, (int) i));
        }

        return raised;
    }

    double bs1770TruePeak (const juce::AudioBuffer<float>& mono)
    {
        auto* meter = ebur128_init (1, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK);
        ebur128_add_frames_float (meter, mono.getReadPointer (0), (size_t) mono.getNumSamples());
        double peak = 0.0;
        ebur128_true_peak (meter, 0, &peak);
        ebur128_destroy (&meter);
        return peak;
    }
}

// A 1 kHz tone reads the same through both filters only when the interpolator is lined up with
// the upsampler: one upsampled sample off would differ by 1.6 % of the amplitude.
TEST (TruePeakInterpolator, LinesUpWithTheStageUpsampler)
{
    juce::AudioBuffer<float> tone (1, 20 * blockSize);

    for (int i = 0; i < tone.getNumSamples(); ++i)
        tone.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * i / rate));

    std::vector<float> plain;
    const auto raised = raisedPeaks (tone, plain);

    // Past both filters' start-up.
    for (size_t i = 4 * 200; i < raised.size(); ++i)
        ASSERT_NEAR (raised[i], plain[i], 0.002f) << i;
}

// The raised reading misses no peak that either reading sees: a BS.1770 meter reads the clipped
// tone higher than the half-band filters do, and the noises lower.
TEST (TruePeakInterpolator, ReadsAtLeastAsHighAsABs1770MeterAndTheHalfBandFilters)
{
    const auto twoPi = juce::MathConstants<double>::twoPi;
    struct Case { const char* name; std::function<double (juce::Random&, int)> signal; };

    const Case cases[] = {
        { "white noise", [] (juce::Random& r, int) { return 2.0 * r.nextDouble() - 1.0; } },
        { "clipped noise over a bass tone", [twoPi] (juce::Random& r, int n) { return juce::jlimit (-0.3, 0.3, r.nextDouble() - 0.5 + std::sin (twoPi * 100.0 * n / rate)); } },
        { "clipped 997 Hz tone", [twoPi] (juce::Random&, int n) { return juce::jlimit (-0.5, 0.5, std::sin (twoPi * 997.0 * n / rate)); } },
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (test.name);
        juce::Random random (7);
        juce::AudioBuffer<float> signal (1, 40 * blockSize);

        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (0, i, 0.25f * (float) test.signal (random, i));

        std::vector<float> plain;
        const auto raised = raisedPeaks (signal, plain);
        const auto largestRaised = juce::Decibels::gainToDecibels ((double) *std::max_element (raised.begin(), raised.end()));
        const auto largestPlain = juce::Decibels::gainToDecibels ((double) *std::max_element (plain.begin(), plain.end()));

        EXPECT_GE (largestRaised, juce::Decibels::gainToDecibels (bs1770TruePeak (signal)) - 0.001);
        EXPECT_GE (largestRaised, largestPlain);
    }
}
