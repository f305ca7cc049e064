/*
 * Checks a dither stage's output: mode 0 leaves audio untouched, trim scales every mode by a fixed
 * gain, mode 1 adds triangular noise within one 16-bit step with independent channels, and modes 2
 * and 3 shape the noise to match a filter chain built here from the library's IIR designs. The
 * helpers render silence through the stage to collect its noise, average windowed FFT frames into
 * a spectrum, and sum the chain's gain at a frequency. Further tests switch modes between blocks
 * while counting heap allocations, run shaped modes at low sample rates, and feed a block longer
 * than the prepared size.
 */
#include "AllocationCounter.h"
#include "dsp/DitherStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr int blockSize = 512;

    /** Runs the stage on silence and returns the noise it added, channel by channel. */
    std::vector<std::vector<float>> noiseFrom (DitherStage& dither, int channels, int blocks)
    {
        // One vector per channel; each block's samples are appended, so each ends up holding
        // blocks * blockSize samples.
        std::vector<std::vector<float>> out ((size_t) channels);
        juce::AudioBuffer<float> buffer (channels, blockSize);

        for (int b = 0; b < blocks; ++b)
        {
            // Clearing before each block means everything process writes is the stage's own noise;
            // otherwise earlier noise would be carried into the next block and add up.
            buffer.clear();
            dither.process (juce::dsp::AudioBlock<float> (buffer), false);

            for (int ch = 0; ch < channels; ++ch)
                out[(size_t) ch].insert (out[(size_t) ch].end(), buffer.getReadPointer (ch),
                                         buffer.getReadPointer (ch) + blockSize);
        }

        return out;
    }

    double meanSquare (const std::vector<float>& x)
    {
        double sum = 0.0;
        for (auto v : x)
            sum += (double) v * v;
        // An empty vector would give 0/0 (NaN); every caller here passes at least one block of
        // samples.
        return sum / (double) x.size();
    }

    /** Welch estimate of a signal's spectrum (Hann frames, half overlap). */
    class Spectrum
    {
    public:
        // 4096-point frames, so bins lie rate / 4096 apart, about 11.7 Hz at 48 kHz.
        static constexpr int order = 12, fftSize = 1 << order;

        // power has fftSize / 2 + 1 = 2049 bins, from DC up to half the sample rate.
        Spectrum (const std::vector<float>& x, double rate) : sampleRate (rate), power (fftSize / 2 + 1, 0.0)
        {
            juce::dsp::FFT fft (order);
            juce::dsp::WindowingFunction<float> window ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, false);
            // The frequency-only transform needs a buffer twice the FFT size and leaves its
            // magnitudes in the first half.
            std::vector<float> frame (2 * fftSize);
            int frames = 0;

            // Frames advance by half a frame, 2048 samples, and stop before running past the end;
            // 4800 blocks of 512 samples give (2457600 - 4096) / 2048 + 1 = 1199 frames.
            for (size_t start = 0; start + fftSize <= x.size(); start += fftSize / 2, ++frames)
            {
                // Resets the whole buffer, including the half the previous transform wrote into.
                std::fill (frame.begin(), frame.end(), 0.0f);
                std::copy (x.begin() + (long) start, x.begin() + (long) start + fftSize, frame.begin());
                window.multiplyWithWindowingTable (frame.data(), (size_t) fftSize);
                fft.performFrequencyOnlyForwardTransform (frame.data());

                // Squared magnitudes are summed per bin; dividing by the frame count below gives
                // the averaged periodogram.
                for (size_t k = 0; k < power.size(); ++k)
                    power[k] += (double) frame[k] * frame[k];
            }

            for (auto& p : power)
                p /= frames;
        }

        /** Mean of power(f) / expected(f) over the bins between lowHz and highHz, in dB, where
            expected is the density of the given gain shape applied to white noise of the given
            variance. */
        template <typename GainDb>
        double bandDeviationDb (double lowHz, double highHz, double variance, GainDb&& gainDb) const
        {
            // For white noise of variance v, a windowed frame's expected squared magnitude in a
            // bin is v times the sum of the squared window samples; for 4096 Hann points that sum
            // is 3 * 4096 / 8 = 1536.
            double windowEnergy = 0.0;
            for (int n = 0; n < fftSize; ++n)
                windowEnergy += juce::square (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * n / fftSize));

            double measured = 0.0, expected = 0.0;

            for (size_t k = 0; k < power.size(); ++k)
            {
                // Bin k sits at k * rate / fftSize; for example k = 87 at 48 kHz is about 1019.5
                // Hz.
                const auto f = (double) k * sampleRate / fftSize;
                if (f >= lowHz && f <= highHz)
                {
                    measured += power[k];
                    // The chain's dB gain becomes a power ratio, 10^(dB / 10), so each bin's
                    // expectation is in the same units as the measured power.
                    expected += variance * windowEnergy * std::pow (10.0, gainDb (f) / 10.0);
                }
            }

            // 0 dB means the measured band power equals the prediction; summing before dividing
            // weights each bin by its expected power.
            return 10.0 * std::log10 (measured / expected);
        }

    private:
        double sampleRate;
        std::vector<double> power;
    };

    /** The shaping chain as the product's tables give it, built independently of the stage. */
    double shapingGainDb (double frequency, double rate, double dbScale)
    {
        // type 'l' makes a low shelf and 'h' a high shelf, and anything else a peak filter; hz, q
        // and db are the frequency, Q and gain given to that design.
        struct Section { char type; float hz, q, db; };
        const Section chain[] = { { 'l', 1630.0f, 0.7071f, -1.18f }, { 'p', 3230.0f, 0.1f, -7.5f },
                                  { 'h', 20600.0f, 0.51f, 7.5f },    { 'p', 12400.0f, 0.1f, -5.0f },
                                  { 'l', 1940.0f, 0.7071f, -0.01f }, { 'p', 11100.0f, 0.1f, -1.075f },
                                  { 'p', 4540.0f, 0.1f, -1.425f },   { 'h', 19000.0f, 0.7071f, -1.425f },
                                  { 'p', 1000.0f, 0.35f, -0.5065f } };
        using C = juce::dsp::IIR::Coefficients<float>;
        double db = 0.0;

        for (auto& s : chain)
        {
            // dbScale multiplies every section's dB gain; mode 3 passes 2, so for example the -7.5
            // dB peak becomes -15 dB.
            const auto gain = juce::Decibels::decibelsToGain ((float) (s.db * dbScale));
            auto c = s.type == 'l' ? C::makeLowShelf (rate, s.hz, s.q, gain)
                   : s.type == 'h' ? C::makeHighShelf (rate, s.hz, s.q, gain)
                                   : C::makePeakFilter (rate, s.hz, s.q, gain);
            // The magnitudes of cascaded sections multiply, so their dB values add; the -300 floor
            // keeps a zero magnitude from giving minus infinity.
            db += juce::Decibels::gainToDecibels (c->getMagnitudeForFrequency (frequency, rate), -300.0);
        }

        return db;
    }
}

TEST (DitherStage, OffLeavesAudioAloneAndTrimScalesEveryMode)
{
    // Every mode with trim off and on: mode 0 must equal the input times the gain exactly, the
    // noisy modes within the tolerance below.
    for (int mode : { 0, 1, 2, 3 })
        for (bool trim : { false, true })
        {
            SCOPED_TRACE (juce::String (mode) + (trim ? " trimmed" : ""));
            DitherStage dither;
            dither.mode = mode;
            dither.prepare (48000.0, 2, blockSize);

            juce::AudioBuffer<float> buffer (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                // A 0.8-amplitude sine on channel 0 and a constant 0.25 on channel 1 check both
                // moving and steady input.
                buffer.setSample (0, i, std::sin ((float) i * 0.05f) * 0.8f);
                buffer.setSample (1, i, 0.25f);
            }

            juce::AudioBuffer<float> original (buffer);
            dither.process (juce::dsp::AudioBlock<float> (buffer), trim);

            const auto gain = trim ? DitherStage::trimGain : 1.0f;
            // Noise plus trim stays within the loudest mode's shaped peak.
            const auto tolerance = mode == 0 ? 0.0f : 0.002f;

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_NEAR (buffer.getSample (ch, i), original.getSample (ch, i) * gain, tolerance);
        }

    // The gain is pinned both as a number and as about -0.0015 dB, so any change to the constant
    // fails here.
    EXPECT_FLOAT_EQ (DitherStage::trimGain, 0.9998273f);
    EXPECT_NEAR (juce::Decibels::gainToDecibels (DitherStage::trimGain), -0.0015f, 1e-5f);
}

TEST (DitherStage, NeutralNoiseIsTriangularWithinOneSixteenBitStep)
{
    DitherStage dither;
    dither.mode = 1;
    dither.prepare (48000.0, 2, blockSize);
    const auto noise = noiseFrom (dither, 2, 200);
    // a = 2^-15, one 16-bit step when full scale is plus or minus 1 (2 / 65536).
    const auto a = std::ldexp (1.0, -15);

    for (auto& channel : noise)
    {
        // inner counts samples within plus or minus a / 2, which for a triangular density on (-a,
        // a) is three quarters of them.
        int inner = 0;
        double sum = 0.0;

        for (auto v : channel)
        {
            // ASSERT stops at the first sample out of bounds instead of reporting every one of
            // them.
            ASSERT_LT (std::abs (v), a);
            inner += std::abs (v) < a / 2 ? 1 : 0;
            sum += v;
        }

        // Triangular over (-a, a): variance a^2 / 6, three quarters of the mass inside a / 2.
        EXPECT_NEAR (meanSquare (channel) / (a * a / 6.0), 1.0, 0.02);
        EXPECT_NEAR ((double) inner / (double) channel.size(), 0.75, 0.01);
        // The mean must lie within 1% of a from zero, so the noise adds no offset.
        EXPECT_NEAR (sum / (double) channel.size(), 0.0, a * 0.01);
    }

    // The two channels carry independent noise.
    double cross = 0.0;
    for (size_t i = 0; i < noise[0].size(); ++i)
        cross += (double) noise[0][i] * noise[1][i];
    // Lag-zero cross-correlation relative to one channel's power: identical channels would give 1,
    // independent ones near 0.
    EXPECT_LT (std::abs (cross / (double) noise[0].size()) / meanSquare (noise[0]), 0.02);
}

TEST (DitherStage, NoiseLevelAndSpectrumPerModeAndRate)
{
    struct Case { int mode; double rate; };

    for (auto c : { Case { 1, 48000.0 }, Case { 2, 48000.0 }, Case { 3, 48000.0 },
                    Case { 2, 44100.0 }, Case { 3, 96000.0 } })
    {
        SCOPED_TRACE (juce::String (c.mode) + " at " + juce::String (c.rate));
        DitherStage dither;
        dither.mode = c.mode;
        dither.prepare (c.rate, 1, blockSize);
        // 4800 blocks are about 51 s at 48 kHz, long enough for the averaged spectrum to meet a
        // 0.4 dB tolerance.
        const auto noise = noiseFrom (dither, 1, 4800)[0];

        // Before shaping the noise is white with the TPDF variance a^2 / 6.
        const double a = DitherStage::amplitudeForMode (c.mode);
        const Spectrum spectrum (noise, c.rate);
        // Mode 3 doubles every section's dB gain; mode 2 uses the chain as listed.
        const auto dbScale = c.mode == 3 ? 2.0 : 1.0;
        // Mode 1 is expected to be flat, 0 dB at every frequency.
        auto expectedDb = [&] (double f) { return c.mode == 1 ? 0.0 : shapingGainDb (f, c.rate, dbScale); };

        for (double f : { 200.0, 1000.0, 3230.0, 6000.0, 12400.0, 18000.0 })
        {
            // Skips bands whose upper edge passes 45% of the rate: at 44.1 kHz the 18 kHz band
            // ends at 20.7 kHz, above 19.845 kHz, so it is skipped; at 48 kHz the limit is 21.6
            // kHz and it is kept.
            if (f * 1.15 > c.rate * 0.45)
                continue;

            // Each band spans f / 1.15 to f * 1.15, for example about 869.6 to 1150 Hz around 1000
            // Hz.
            EXPECT_NEAR (spectrum.bandDeviationDb (f / 1.15, f * 1.15, a * a / 6.0, expectedDb), 0.0, 0.4) << "at " << f << " Hz";
        }
    }
}

TEST (DitherStage, ModeChangesTakeEffectNextBlockWithoutAllocation)
{
    constexpr int longBlock = 4096;  // long enough for one block's level to tell the modes apart
    DitherStage dither;
    dither.mode = 1;
    dither.prepare (48000.0, 2, longBlock);
    juce::AudioBuffer<float> buffer (2, longBlock);

    auto blockNoise = [&] (int mode)
    {
        dither.mode = mode;
        buffer.clear();
        {
            // Only the process call is counted, so the first block in a new mode must not
            // allocate.
            testing_support::ScopedAllocationCounter allocations;
            dither.process (juce::dsp::AudioBlock<float> (buffer), true);
            EXPECT_EQ (allocations.count(), 0) << "switching to mode " << mode;
        }
        // The RMS of channel 0 only, over the whole block.
        return buffer.getRMSLevel (0, 0, longBlock);
    };

    // Block by block the level follows the mode: white TPDF noise has an RMS of a / sqrt 6, and
    // the shaping chain lifts the upper band of the shaped modes further.
    const auto neutral = DitherStage::amplitudeForMode (1) / std::sqrt (6.0f);
    // Bounds are the block RMS relative to the neutral level; mode 0 must give exactly zero. The
    // order enters each mode from different modes before it, and each level must hold in the very
    // next block.
    const struct { int mode; float lowest, highest; } steps[] = {
        { 1, 0.92f, 1.08f }, { 2, 1.15f, 1.5f }, { 3, 2.4f, 3.8f }, { 0, 0.0f, 0.0f },
        { 3, 2.4f, 3.8f }, { 1, 0.92f, 1.08f }, { 2, 1.15f, 1.5f }, { 1, 0.92f, 1.08f } };

    for (auto step : steps)
    {
        const auto level = blockNoise (step.mode) / neutral;
        EXPECT_GE (level, step.lowest) << "mode " << step.mode;
        EXPECT_LE (level, step.highest) << "mode " << step.mode;
    }
}

TEST (DitherStage, ShapedModesStayBoundedAtLowHostRates)
{
    // At 38 kHz half the rate is 19 kHz, so the chain's 20.6 kHz shelf and its 19 kHz shelf sit at
    // or beyond it, as they do at the lower rates.
    for (double rate : { 8000.0, 22050.0, 32000.0, 38000.0 })
    {
        SCOPED_TRACE (rate);
        DitherStage dither;
        dither.mode = 3;
        dither.prepare (rate, 2, blockSize);
        const auto noise = noiseFrom (dither, 2, 400);

        for (auto& channel : noise)
        {
            for (auto v : channel)
                ASSERT_TRUE (std::isfinite (v));

            // Well under a thousandth of full scale: still dither, not a blow-up.
            EXPECT_LT (std::sqrt (meanSquare (channel)), 1.0e-3);
            // The last block is checked on its own as well, so noise that only grows late in the
            // run cannot hide in the overall average.
            EXPECT_LT (std::sqrt (meanSquare (std::vector<float> (channel.end() - blockSize, channel.end()))), 1.0e-3);
        }
    }
}

TEST (DitherStage, LongerBlocksThanPreparedAreNoisedThroughout)
{
    DitherStage dither;
    dither.mode = 1;
    // Prepared for 64 samples but handed 1000 below.
    dither.prepare (48000.0, 1, 64);

    juce::AudioBuffer<float> buffer (1, 1000);
    buffer.clear();
    dither.process (juce::dsp::AudioBlock<float> (buffer), false);

    // Samples 900 to 999 lie far beyond the prepared 64, and a nonzero magnitude there shows they
    // received noise.
    EXPECT_GT (buffer.getMagnitude (0, 900, 100), 0.0f);
    // No sample anywhere in the block exceeds mode 1's amplitude.
    EXPECT_LE (buffer.getMagnitude (0, 0, 1000), DitherStage::amplitudeForMode (1));
}
