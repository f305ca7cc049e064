#include "dsp/Balance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr float boostLimitDb = 3.45f;

    /** What the processor writes before every block (its internal defaults). */
    void applyProcessorSettings (Balance& balance, double rate, float balanceParameter)
    {
        balance.amount = balanceParameter * 0.06f;
        balance.maxCorrectionDb = boostLimitDb;
        balance.followerAttackSeconds = 0.021f;
        balance.followerReleaseSeconds = 0.101f;
        balance.latencySeconds = 2.1033f / 1000.0f;
        balance.latencySamples = (int32_t) (balance.latencySeconds * rate);
        balance.sectionQ = 0.71f;
        balance.highShelfQ = 0.71f;
        balance.analysisQ = 0.71f;
        balance.updateFilters();
        balance.targetRatios = { 0.5f, 0.487f, 0.392f, 0.25f, 0.1212f, 0.121f };
        balance.averageChannels = false;
        balance.bandEnabled = { false, false, true, true, true, true };
    }

    using Signal = std::function<float (int channel, int index)>;

    juce::AudioBuffer<float> render (int channels, int length, const Signal& signal)
    {
        juce::AudioBuffer<float> buffer (channels, length);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                buffer.setSample (ch, i, signal (ch, i));

        return buffer;
    }

    /** Runs the buffer through the stage in place, block by block, as the processor would. */
    void run (Balance& balance, juce::AudioBuffer<float>& buffer, double rate, float balanceParameter,
              const std::function<int()>& nextBlockSize, const std::function<void (int)>& afterBlock = {})
    {
        juce::dsp::AudioBlock<float> whole (buffer);

        for (int position = 0; position < buffer.getNumSamples();)
        {
            const int n = std::min (nextBlockSize(), buffer.getNumSamples() - position);
            applyProcessorSettings (balance, rate, balanceParameter);
            balance.process (whole.getSubBlock ((size_t) position, (size_t) n));
            position += n;

            if (afterBlock)
                afterBlock (position);
        }
    }

    std::function<int()> randomBlocks (int maxBlock, juce::int64 seed)
    {
        // Includes the sizes where the gain windows split differently: 0, 1, 31, 32, 33, 64, 70.
        return [random = juce::Random (seed), maxBlock]() mutable
        {
            constexpr int special[] = { 0, 1, 20, 31, 32, 33, 64, 70 };
            return random.nextBool() ? special[random.nextInt (8)] : random.nextInt (maxBlock + 1);
        };
    }

    std::function<int()> fixedBlocks (int size)     { return [size] { return size; }; }

    float sine (double frequency, double rate, int index)
    {
        return (float) std::sin (2.0 * pi * frequency * index / rate);
    }

    /** Amplitude of one frequency over [first, first + length), an integer number of cycles. */
    double amplitudeAt (const juce::AudioBuffer<float>& buffer, int channel, double frequency, double rate,
                        int first, int length)
    {
        std::complex<double> sum;

        for (int i = first; i < first + length; ++i)
            sum += (double) buffer.getSample (channel, i) * std::polar (1.0, -2.0 * pi * frequency * i / rate);

        return 2.0 * std::abs (sum) / length;
    }

    /** The stage's whole response at one frequency for six section gains, by JUCE's designs. */
    double equaliserMagnitude (const std::array<float, 6>& gains, double frequency, double rate)
    {
        using C = juce::dsp::IIR::Coefficients<float>;
        const C::Ptr sections[] = {
            C::makeLowShelf (rate, 60.0f, 0.71f, gains[0]),     C::makePeakFilter (rate, 120.0f, 0.71f, gains[1]),
            C::makePeakFilter (rate, 480.0f, 0.71f, gains[2]),  C::makePeakFilter (rate, 1920.0f, 0.71f, gains[3]),
            C::makePeakFilter (rate, 7680.0f, 0.71f, gains[4]), C::makeHighShelf (rate, 15360.0f, 0.71f, gains[5]),
        };

        double magnitude = 1.0;

        for (auto& section : sections)
            magnitude *= section->getMagnitudeForFrequency (frequency, rate);

        return magnitude;
    }

    /** A 1920 Hz tone (band 4) with quiet probes in bands 3, 5 and 6. */
    float toneWithProbes (double rate, int i)
    {
        return 0.5f * sine (1920.0, rate, i)
             + 0.005f * (sine (480.0, rate, i) + sine (7680.0, rate, i) + sine (15360.0, rate, i));
    }

    size_t countNonFinite (const juce::AudioBuffer<float>& buffer)
    {
        size_t count = 0;

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                count += std::isfinite (buffer.getSample (ch, i)) ? 0u : 1u;

        return count;
    }
}

//==============================================================================
struct LatencyCase
{
    int rate, channels, expectedLatency;
};

void PrintTo (const LatencyCase& c, std::ostream* os)   { *os << c.rate << " Hz, " << c.channels << " channel(s)"; }

class BalanceLatency : public ::testing::TestWithParam<LatencyCase> {};

// Prepared before the processor's first settings write, as in the processor's preparation: the
// audio path is delayed by the latency the processor reports from the first block on, and at
// amount 0 the stage passes the audio otherwise untouched, whatever the block sequence.
TEST_P (BalanceLatency, DelaysByTheReportedLatencyFromTheFirstPreparation)
{
    const auto [rate, channels, expectedLatency] = GetParam();
    Balance balance;
    balance.setContext (rate, channels, 512);

    juce::Random random (rate);
    const auto input = render (channels, rate / 2, [&] (int, int) { return random.nextFloat() - 0.5f; });
    auto output = input;
    run (balance, output, rate, 0.0f, randomBlocks (512, rate));
    ASSERT_EQ (balance.latencySamples, expectedLatency);

    // The first samples pass coefficient smoothing that starts from zero.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = expectedLatency + 64; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (ch, i), input.getSample (ch, i - expectedLatency), 1.0e-5f)
                << "channel " << ch << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P (HostRates, BalanceLatency,
                          ::testing::Values (LatencyCase { 8000, 2, 16 }, LatencyCase { 22050, 1, 46 },
                                             LatencyCase { 44100, 2, 92 }, LatencyCase { 48000, 2, 100 },
                                             LatencyCase { 48000, 1, 100 }, LatencyCase { 96000, 2, 201 },
                                             LatencyCase { 192000, 2, 403 }));

//==============================================================================
class BalanceSteadyState : public ::testing::TestWithParam<int> {};

// At "balance" 10 (amount 0.6), a tone in band 4 leaves band 6 all but absent and bands 3 and 5
// below and above their targets: the sections settle at the largest boost (3 and 6) and the
// largest cut (4 and 5), bands 1 and 2 stay flat, and the audio shows exactly that response.
TEST_P (BalanceSteadyState, SectionsSettleAtTheirLimits)
{
    const int rate = GetParam();
    Balance balance;
    balance.setContext (rate, 2, 512);

    auto buffer = render (2, 2 * rate, [rate] (int, int i) { return toneWithProbes (rate, i); });
    const auto input = buffer;
    run (balance, buffer, rate, 10.0f, fixedBlocks (512));

    const float limit = std::pow (10.0f, boostLimitDb / 20.0f);
    const float boost = 0.6f * limit + 0.4f, cut = 0.6f / limit + 0.4f;
    const std::array<float, 6> gains { 1.0f, 1.0f, boost, cut, cut, boost };

    for (const double frequency : { 480.0, 1920.0, 7680.0, 15360.0 })
    {
        const double measured = amplitudeAt (buffer, 0, frequency, rate, rate, rate)
                              / amplitudeAt (input, 0, frequency, rate, rate, rate);
        EXPECT_NEAR (juce::Decibels::gainToDecibels (measured),
                     juce::Decibels::gainToDecibels (equaliserMagnitude (gains, frequency, rate)), 0.02)
            << frequency << " Hz";
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, BalanceSteadyState, ::testing::Values (44100, 48000, 96000));

//==============================================================================
// Gain windows start afresh with every block and ramp over their own length. At 42 kHz the
// analysis round trip is exact, so block sequences that cut the same windows must give the same
// audio to the last bit, however many windows each block holds.
TEST (Balance, BlocksOfWholeWindowsGiveTheSameAudio)
{
    constexpr int rate = 42000;
    juce::Random random (11);
    const auto input = render (2, rate, [&] (int, int i)
    {
        // Noise whose level swings, so that the corrections keep moving.
        return (random.nextFloat() - 0.5f) * (0.2f + 0.8f * std::abs (sine (1.3, rate, i)));
    });

    Balance reference;
    reference.setContext (rate, 2, 512);
    auto expected = input;
    run (reference, expected, rate, 10.0f, fixedBlocks (32));

    Balance balance;
    balance.setContext (rate, 2, 512);
    auto output = input;
    juce::Random sizes (5);
    run (balance, output, rate, 10.0f, [&] { return 32 * sizes.nextInt (17); });

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < rate; ++i)
            ASSERT_EQ (output.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;

    EXPECT_GT (output.getMagnitude (0, rate), 0.1f);
}

// A block that is not a whole number of windows ends with a shorter window of its own, and the
// next block starts afresh: cutting every block into its windows beforehand changes nothing.
TEST (Balance, BlocksOfAnyLengthEndWithAWindowOfTheirOwn)
{
    constexpr int rate = 42000;
    juce::Random random (23);
    const auto input = render (2, rate, [&] (int, int i)
    {
        return (random.nextFloat() - 0.5f) * (0.2f + 0.8f * std::abs (sine (1.7, rate, i)));
    });

    // 20 is one short window, 70 is 32 + 32 + 6, 100 is 3 x 32 + 4.
    std::vector<int> sizes { 20, 70, 100, 1, 31, 33, 65 };
    juce::Random sizeRandom (8);
    while (sizes.size() < 400)
        if (const auto n = 1 + sizeRandom.nextInt (300); n % 32 != 0)
            sizes.push_back (n);

    size_t next = 0;
    Balance balance;
    balance.setContext (rate, 2, 512);
    auto output = input;
    run (balance, output, rate, 7.0f, [&] { return sizes[next++ % sizes.size()]; });

    // The same blocks, each handed over window by window.
    std::vector<int> windows;
    for (auto n : sizes)
    {
        for (; n > 32; n -= 32)
            windows.push_back (32);
        windows.push_back (n);
    }

    next = 0;
    Balance reference;
    reference.setContext (rate, 2, 512);
    auto expected = input;
    run (reference, expected, rate, 7.0f, [&] { return windows[next++ % windows.size()]; });

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < rate; ++i)
            ASSERT_EQ (output.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;

    // The equaliser did move: the output is not merely the delayed input.
    auto delayedInput = 0.0;
    for (int i = balance.latencySamples; i < rate; ++i)
        delayedInput = juce::jmax (delayedInput, (double) std::abs (output.getSample (0, i) - input.getSample (0, i - balance.latencySamples)));
    EXPECT_GT (delayedInput, 1.0e-3);
}

// Measurement windows count processed samples across blocks of any size: each window end
// publishes the band ratio means once and clears the taken flag. Silence (0 / 0 ratios) publishes
// the floor value, never NaN.
TEST (Balance, PublishesAMeasurementAtEveryWindowEnd)
{
    for (const int rate : { 48000, 96000 })
    {
        SCOPED_TRACE (rate);
        Balance balance;
        balance.setContext (rate, 2, 512);
        balance.measurementEnabled = true;
        balance.measurementWindowSeconds = 0.05f;  // longer than any block
        const int window = rate / 20;

        juce::Random random (rate);
        auto buffer = render (2, 2 * rate, [&] (int, int i) { return i < rate / 5 ? 0.0f : random.nextFloat() - 0.5f; });
        int previous = 0, published = 0;

        run (balance, buffer, rate, 5.0f, randomBlocks (512, 3), [&] (int position)
        {
            const bool windowEnded = position / window > previous / window;
            previous = position;
            ASSERT_EQ (! balance.measurementTaken, windowEnded) << "after sample " << position;

            if (windowEnded)
            {
                ++published;
                balance.measurementTaken = true;

                for (const float mean : balance.bandMeasurements)
                    EXPECT_TRUE (std::isfinite (mean) && mean > 0.0f);
            }
        });

        EXPECT_EQ (published, 2 * rate / window);

        // Only a window completed at exactly 96 kHz scales the two upper bands.
        const std::array<float, 2> expectedScale = rate == 96000 ? std::array<float, 2> { 0.97f, 0.8f }
                                                                  : std::array<float, 2> { 1.0f, 1.0f };
        EXPECT_EQ (balance.highBandScale, expectedScale);
    }
}

//==============================================================================
class BalanceBadInput : public ::testing::TestWithParam<int> {};

// NaN and infinite samples pass through once, delayed like the audio, and leave nothing behind:
// the followers, the equaliser and the published measurements carry on as if they had been silence.
TEST_P (BalanceBadInput, NonFiniteSamplesLeaveNoTrace)
{
    constexpr int rate = 48000;
    const int channels = GetParam();
    const auto clean = render (channels, 2 * rate, [] (int, int i) { return toneWithProbes (rate, i); });

    auto poisoned = clean;
    auto silenced = clean;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (int k = 0; k < 30; ++k)
    {
        const int at = rate / 2 + 97 * k;
        poisoned.setSample (k % channels, at, bad[k % 3]);
        silenced.setSample (k % channels, at, 0.0f);
    }

    Balance poisonedStage, referenceStage;

    for (auto* stage : { &poisonedStage, &referenceStage })
    {
        stage->setContext (rate, channels, 512);
        stage->measurementEnabled = true;
        stage->measurementWindowSeconds = 0.1f;
    }

    run (poisonedStage, poisoned, rate, 10.0f, fixedBlocks (512), [&] (int)
    {
        for (const float mean : poisonedStage.bandMeasurements)
            ASSERT_TRUE (std::isfinite (mean));
    });

    run (referenceStage, silenced, rate, 10.0f, fixedBlocks (512));

    EXPECT_EQ (countNonFinite (poisoned), (size_t) 30);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = rate + rate / 2; i < 2 * rate; ++i)
            ASSERT_NEAR (poisoned.getSample (ch, i), silenced.getSample (ch, i), 1.0e-4f) << "channel " << ch << ", sample " << i;
}

INSTANTIATE_TEST_SUITE_P (Channels, BalanceBadInput, ::testing::Values (1, 2));

//==============================================================================
// Below 42 kHz the way to the analysis rate yields several times the host block; at 8 kHz the
// upper bands lie above the Nyquist frequency. Large blocks still stay in bounds (run this under
// the address sanitizer) and the stage stays stable.
TEST (Balance, RunsLargeBlocksAtLowHostRates)
{
    for (const int rate : { 8000, 22050, 32000 })
    {
        SCOPED_TRACE (rate);
        Balance balance;
        balance.setContext (rate, 2, 4096);
        balance.measurementEnabled = true;
        balance.measurementWindowSeconds = 1.0f;

        juce::Random random (rate);
        auto buffer = render (2, 10 * 4096, [&] (int, int) { return random.nextFloat() - 0.5f; });
        run (balance, buffer, rate, 10.0f, fixedBlocks (4096));

        EXPECT_EQ (countNonFinite (buffer), (size_t) 0);
        EXPECT_LT (buffer.getMagnitude (0, buffer.getNumSamples()), 2.0f);
        EXPECT_FALSE (balance.measurementTaken);

        for (const float mean : balance.bandMeasurements)
            EXPECT_TRUE (std::isfinite (mean) && mean > 0.0f);
    }
}

// At amount 0 the equaliser settles to exact transparency and the stage only delays (the skipped
// work must not show): the output is the input delayed, bit for bit, at any block sizes. Turning
// the amount up afterwards brings the equaliser back.
TEST (Balance, IdleAtAmountZeroOnlyDelaysAndComesBackWhenTurnedUp)
{
    constexpr int rate = 48000;
    Balance balance;
    balance.setContext (rate, 2, 512);

    auto buffer = render (2, 3 * rate, [] (int, int i) { return toneWithProbes (rate, i); });
    const auto input = buffer;
    juce::dsp::AudioBlock<float> whole (buffer);
    auto blockSizes = randomBlocks (512, 3);

    for (int position = 0; position < buffer.getNumSamples();)
    {
        const int n = std::min (blockSizes(), buffer.getNumSamples() - position);
        applyProcessorSettings (balance, rate, position < rate ? 0.0f : 10.0f);
        balance.process (whole.getSubBlock ((size_t) position, (size_t) n));
        position += n;
    }

    const auto latency = (int) balance.latencySamples;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = latency; i < rate; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i - latency)) << "channel " << ch << ", sample " << i;

    // A second later the 7680 Hz probe is pulled down, as with the amount up from the start.
    const double measured = amplitudeAt (buffer, 0, 7680.0, rate, 2 * rate, rate) / amplitudeAt (input, 0, 7680.0, rate, 2 * rate, rate);
    EXPECT_LT (juce::Decibels::gainToDecibels (measured), -1.0);
}

// The equaliser designs its sections with the trigonometry taken once per rate; the coefficients
// must stay JUCE's own, bit for bit, at every rate (low ones pull the upper bands down), gain and Q.
TEST (BalanceSections, DesignsExactlyWhatJuceDesigns)
{
    using Maker = juce::dsp::IIR::ArrayCoefficients<float>;

    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        BalanceSections sections;
        sections.setRate (rate);

        for (int band = 0; band < BalanceSections::numBands; ++band)
        {
            const auto frequency = BalanceSections::frequencyAt (rate, band);

            for (const float q : { 0.7071f, 0.71f, 1.3f })
            {
                for (float gain = 0.5f; gain < 1.6f; gain = std::nextafter (gain * 1.0137f, 2.0f))
                {
                    const auto c = band == 0 ? Maker::makeLowShelf (rate, frequency, q, gain)
                                 : band == BalanceSections::numBands - 1 ? Maker::makeHighShelf (rate, frequency, q, gain)
                                                                         : Maker::makePeakFilter (rate, frequency, q, gain);
                    const BalanceSections::Coefficients expected { c[0] / c[3], c[1] / c[3], c[2] / c[3], c[4] / c[3], c[5] / c[3] };
                    ASSERT_EQ (sections.design (band, gain, q), expected) << rate << " Hz, band " << band << ", gain " << gain;
                }
            }
        }
    }
}
