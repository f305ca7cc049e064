#include "dsp/AnalysisResampler.h"
#include "dsp/resampling/MultiStageResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr double pi = 3.141592653589793;

    struct RatePair
    {
        double in, out;
    };

    void PrintTo (const RatePair& pair, std::ostream* os)   { *os << pair.in << " Hz -> " << pair.out << " Hz"; }

    double lowerNyquist (const RatePair& rates)             { return 0.5 * std::min (rates.in, rates.out); }

    /** Streams a mono signal through a prepared resampler in blocks of the given sizes (cycled). */
    std::vector<double> stream (MultiStageResampler& resampler, const std::vector<double>& input,
                                const std::vector<int>& blockSizes)
    {
        std::vector<double> output;
        size_t position = 0;

        for (size_t b = 0; position < input.size(); ++b)
        {
            const int n = (int) std::min ((size_t) blockSizes[b % blockSizes.size()], input.size() - position);
            const double* channel = input.data() + position;
            const int produced = resampler.process (&channel, n);
            EXPECT_LE (produced, resampler.getMaxOutputLength());
            output.insert (output.end(), resampler.getOutput()[0], resampler.getOutput()[0] + produced);
            position += (size_t) n;
        }

        return output;
    }

    std::vector<double> tone (double frequency, double rate, size_t length)
    {
        std::vector<double> signal (length);

        for (size_t i = 0; i < length; ++i)
            signal[i] = std::sin (2.0 * pi * frequency * (double) i / rate);

        return signal;
    }

    /** Least-squares fit of a sin + b cos at one frequency over y[first, end). */
    struct ToneFit
    {
        double gainDb, timeOffset, residueDb;
    };

    ToneFit fitTone (const std::vector<double>& y, size_t first, double frequency, double rate)
    {
        double ss = 0, sc = 0, cc = 0, ys = 0, yc = 0;

        for (size_t i = first; i < y.size(); ++i)
        {
            const double w = 2.0 * pi * frequency * (double) i / rate, s = std::sin (w), c = std::cos (w);
            ss += s * s; sc += s * c; cc += c * c; ys += y[i] * s; yc += y[i] * c;
        }

        const double det = ss * cc - sc * sc;
        const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
        double residue = 0;

        for (size_t i = first; i < y.size(); ++i)
        {
            const double w = 2.0 * pi * frequency * (double) i / rate;
            residue += std::pow (y[i] - a * std::sin (w) - b * std::cos (w), 2.0);
        }

        const double amplitude = std::hypot (a, b);
        const double rmsResidue = std::sqrt (residue / (double) (y.size() - first));

        // a sin(w) + b cos(w) = amplitude sin(w + phase): the output runs phase / w ahead.
        return { 20.0 * std::log10 (amplitude),
                 -std::atan2 (b, a) / (2.0 * pi * frequency),
                 20.0 * std::log10 (rmsResidue / std::sqrt (0.5)) };
    }

    double rmsDb (const std::vector<double>& y, size_t first)
    {
        double sum = 0;

        for (size_t i = first; i < y.size(); ++i)
            sum += y[i] * y[i];

        return 10.0 * std::log10 (sum / (double) (y.size() - first) / 0.5 + 1.0e-30);
    }

    std::unique_ptr<MultiStageResampler> makeResampler (const RatePair& rates, int maxBlock)
    {
        auto resampler = std::make_unique<MultiStageResampler>();
        resampler->prepare (rates.in, rates.out, maxBlock, 1, 3.0, 100.0);
        return resampler;
    }

    const RatePair downward[] = {
        { 48000, 42000 }, { 44100, 42000 }, { 42000, 8000 }, { 42000, 22050 }, { 96000, 42000 },
        { 192000, 42000 }, { 84000, 42000 }, { 44101, 42000 },
    };

    const RatePair upward[] = {
        { 42000, 48000 }, { 42000, 44100 }, { 8000, 42000 }, { 22050, 42000 }, { 32000, 42000 },
        { 42000, 96000 }, { 42000, 192000 }, { 42000, 47999 },
    };
}

class ResamplerResponse : public ::testing::TestWithParam<RatePair> {};

// Linear phase and aligned: in-band tones come out at unit gain, on time, with nothing else
// (no images, no aliases, no phase-table error) above -100 dB; -3 dB at 97 % of the lower Nyquist.
TEST_P (ResamplerResponse, PassesTheBandAlignedAndClean)
{
    const auto rates = GetParam();
    const double nyquist = lowerNyquist (rates);
    const size_t length = (size_t) (0.5 * rates.in);

    for (const double fraction : { 0.02, 0.5, 0.9, 0.97 })
    {
        SCOPED_TRACE (fraction);
        auto resampler = makeResampler (rates, 512);
        const double frequency = fraction * nyquist;
        const auto output = stream (*resampler, tone (frequency, rates.in, length), { 512 });
        ASSERT_GT (output.size(), (size_t) (0.4 * rates.out));

        const auto fit = fitTone (output, output.size() / 4, frequency, rates.out);

        if (fraction < 0.95)
        {
            EXPECT_NEAR (fit.gainDb, 0.0, 0.001);
            EXPECT_LT (fit.residueDb, -100.0);
        }
        else
        {
            // The -3 dB point lies just above 97 %.
            EXPECT_GT (fit.gainDb, -3.0);
            EXPECT_LT (fit.gainDb, -2.5);
        }

        // Aligned to the polyphase stage's grid of positions, a fraction of a sample.
        EXPECT_NEAR (fit.timeOffset * rates.in, 0.0, 0.3);
    }
}

INSTANTIATE_TEST_SUITE_P (Downward, ResamplerResponse, ::testing::ValuesIn (downward));
INSTANTIATE_TEST_SUITE_P (Upward, ResamplerResponse, ::testing::ValuesIn (upward));

class ResamplerStopBand : public ::testing::TestWithParam<RatePair> {};

// Tones between the lower Nyquist frequency and the input's leave at most -100 dB behind (upward,
// the images of in-band tones are what the residue above measures).
TEST_P (ResamplerStopBand, StopsEverythingAboveTheLowerNyquist)
{
    const auto rates = GetParam();
    const double nyquist = lowerNyquist (rates);

    for (const double fraction : { 0.0, 0.01, 0.1, 0.5, 0.998 })
    {
        const double frequency = nyquist + fraction * (0.5 * rates.in - nyquist);
        SCOPED_TRACE (frequency);
        auto resampler = makeResampler (rates, 512);
        const auto output = stream (*resampler, tone (frequency, rates.in, (size_t) (0.3 * rates.in)), { 512 });
        EXPECT_LT (rmsDb (output, output.size() / 3), -100.0);
    }
}

INSTANTIATE_TEST_SUITE_P (Downward, ResamplerStopBand, ::testing::ValuesIn (downward));

// However the input is cut into blocks, the output stream is the same, sample for sample; no call
// yields more than the announced maximum, and the first calls yield nothing while filters fill.
TEST (MultiStageResampler, OutputDoesNotDependOnBlockPartition)
{
    juce::Random random (7);
    std::vector<double> input (30000);

    for (auto& x : input)
        x = random.nextDouble() * 2.0 - 1.0;

    std::vector<RatePair> conversions (std::begin (downward), std::end (downward));
    conversions.insert (conversions.end(), std::begin (upward), std::end (upward));

    for (const auto& rates : conversions)
    {
        SCOPED_TRACE (rates.in);
        SCOPED_TRACE (rates.out);
        auto whole = makeResampler (rates, 1024);
        const auto reference = stream (*whole, input, { 1024 });

        std::vector<int> sizes;
        for (int i = 0; i < 200; ++i)
            sizes.push_back (random.nextInt (6) == 0 ? random.nextInt (3) : random.nextInt (1025));

        auto pieces = makeResampler (rates, 1024);
        EXPECT_EQ (stream (*pieces, input, sizes), reference);

        auto fresh = makeResampler (rates, 1024);
        const double* first = input.data();
        EXPECT_EQ (fresh->process (&first, 1), 0);
    }
}

// Channels run in pairs through the filter: each channel of a three-channel stream comes out
// exactly as it does alone, at ratios with exact and with blended filter phases.
TEST (MultiStageResampler, EveryChannelMatchesItsMonoRunBitForBit)
{
    constexpr int length = 6000, numChannels = 3;
    juce::Random random (3);
    std::vector<std::vector<double>> inputs (numChannels, std::vector<double> (length));

    for (auto& channel : inputs)
        for (auto& x : channel)
            x = random.nextDouble() * 2.0 - 1.0;

    for (const RatePair rates : { RatePair { 48000.0, 42000.0 }, RatePair { 42000.0, 48000.0 }, RatePair { 44100.0, 42000.0 },
                                  RatePair { 47999.0, 42000.0 } })
    {
        SCOPED_TRACE (rates.in);
        MultiStageResampler together;
        together.prepare (rates.in, rates.out, length, numChannels, 3.0, 100.0);
        const double* channels[numChannels] { inputs[0].data(), inputs[1].data(), inputs[2].data() };
        const int produced = together.process (channels, length);
        ASSERT_GT (produced, 0);

        for (int ch = 0; ch < numChannels; ++ch)
        {
            MultiStageResampler alone;
            alone.prepare (rates.in, rates.out, length, 1, 3.0, 100.0);
            const double* single = inputs[(size_t) ch].data();
            ASSERT_EQ (alone.process (&single, length), produced);
            EXPECT_TRUE (std::equal (together.getOutput()[ch], together.getOutput()[ch] + produced, alone.getOutput()[0])) << ch;
        }
    }
}

// The analysis resampler's buffers hold the most any block can yield, at every host rate and in
// both directions of the balance stage's round trip; channels stay separate.
TEST (AnalysisResampler, BuffersHoldEveryBlockAtEveryHostRate)
{
    juce::Random random (3);

    for (const double hostRate : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 47999.0,
                                   48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        for (const int maxBlock : { 1, 100, 4096 })
        {
            SCOPED_TRACE (hostRate);
            SCOPED_TRACE (maxBlock);
            const juce::dsp::ProcessSpec host { hostRate, (juce::uint32) maxBlock, 2 };
            AnalysisResampler out, back;
            out.setRates (host, { 42000.0, (juce::uint32) maxBlock, 2 });
            back.setRates ({ 42000.0, (juce::uint32) out.getMaximumOutputLength(), 2 }, host);

            juce::AudioBuffer<float> buffer (2, maxBlock);
            size_t total = 0;

            for (int b = 0; b < 40; ++b)
            {
                const int n = b % 2 == 0 ? maxBlock : random.nextInt (maxBlock + 1);

                for (int i = 0; i < n; ++i)
                {
                    buffer.setSample (0, i, 0.5f);
                    buffer.setSample (1, i, -0.25f);
                }

                const auto there = out.process (juce::dsp::AudioBlock<float> (buffer).getSubBlock (0, (size_t) n));
                ASSERT_LE ((int) there.getNumSamples(), out.getMaximumOutputLength());
                const auto home = back.process (there);
                ASSERT_LE ((int) home.getNumSamples(), back.getMaximumOutputLength());
                ASSERT_EQ (home.getNumChannels(), (size_t) 2);
                total += home.getNumSamples();

                // Constant inputs come back constant once the filters have filled.
                if (total > 20000 && home.getNumSamples() > 0)
                {
                    EXPECT_NEAR (home.getSample (0, 0), 0.5f, 1.0e-4f);
                    EXPECT_NEAR (home.getSample (1, 0), -0.25f, 1.0e-4f);
                }
            }
        }
    }
}
