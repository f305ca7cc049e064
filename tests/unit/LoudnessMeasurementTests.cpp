/*
 * Exercises a K-weighted loudness measurement made of two second-order filter stages and a
 * block-fed LoudnessMeasurement that reports short-term and integrated loudness, with -300 meaning
 * no value. The helpers build filters from the 48 kHz coefficient sets and compute their analytic
 * magnitude response. They also repeat the shelf re-derivation for another rate independently, and
 * they prepare and feed a measurement. Each test makes its own measurement, always prepared before
 * the first process call. The tests cover the per-rate sub-block grid, gating, block-size
 * independence, non-finite and overflowing samples, and EBU conformance cases at 44.1 and 48 kHz.
 */
#include "AudioTestSignals.h"
#include "dsp/LoudnessMeasurement.h"

#include <gtest/gtest.h>
#include <complex>

using testing_support::Programme;

namespace
{
    // The 48 kHz pre-filter set in b0, b1, b2, a1, a2 order, with a0 taken as 1.
    constexpr SecondOrderIIRFilter::Coefficients preFilter48k { 1.53512485958697, -2.69169618940638, 1.19839281085285,
                                                                -1.69065929318241, 0.73248077421585 };
    // The numerator 1, -2, 1 puts a double zero at z = 1, so this high-pass has zero DC gain, and
    // vl in reDerived comes out as 0 for it.
    constexpr SecondOrderIIRFilter::Coefficients rlbFilter48k { 1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621 };

    SecondOrderIIRFilter makeFilter (const SecondOrderIIRFilter::Coefficients& c)
    {
        return { c.b0, c.b1, c.b2, c.a1, c.a2 };
    }

    // Evaluates H on the unit circle with z standing for z^-1 = e^(-jω). At 0 Hz, z = 1 and the
    // result is the DC gain (b0+b1+b2)/(1+a1+a2) in dB.
    double magnitudeDb (const SecondOrderIIRFilter::Coefficients& c, double hz, double rate)
    {
        const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * hz / rate);  // z^-1
        return 20.0 * std::log10 (std::abs ((c.b0 + c.b1 * z + c.b2 * z * z) / (1.0 + c.a1 * z + c.a2 * z * z)));
    }

    /** The coefficients at another rate, following the shelf re-derivation step by step. */
    SecondOrderIIRFilter::Coefficients reDerived (const SecondOrderIIRFilter::Coefficients& c, double rate)
    {
        // For a bilinear-transformed biquad, the denominator's values at z = 1 and z = -1 are
        // 4K²/a0 and 4/a0, so their ratio gives K², where K = tan(π f0 / 48000).
        const auto k = std::sqrt ((c.a1 + c.a2 + 1.0) / (c.a2 - c.a1 + 1.0));
        // (2 - 2·a2) over the same 4/a0 term is K/Q, so dividing k by it recovers Q.
        const auto q = k / ((2.0 - 2.0 * c.a2) / (c.a2 - c.a1 + 1.0));
        // The Nyquist gain, taken as the filter's ratio at z = -1.
        const auto vh = (c.b0 - c.b1 + c.b2) / (c.a2 - c.a1 + 1.0);
        // The band gain, the numerator's odd part over the denominator's.
        const auto vb = (c.b0 - c.b2) / (1.0 - c.a2);
        const auto vl = (c.b0 + c.b1 + c.b2) / (c.a1 + c.a2 + 1.0);
        // atan(k) is π f0 / 48000, and scaling by 48000 / rate gives π f0 / rate, which keeps the
        // analogue corner fixed. At 44.1 kHz the angle grows by about 1.088.
        const auto w = std::tan (std::atan (k) * 48000.0 / rate);
        // The new a0, which divides every output coefficient so that a0 stays 1.
        const auto d = 1.0 + w / q + w * w;

        // The low, band and high gains are remixed with the new K and the unchanged Q, so DC and
        // Nyquist gains carry over exactly.
        return { (vh + vb * w / q + vl * w * w) / d, 2.0 * (vl * w * w - vh) / d, (vh - vb * w / q + vl * w * w) / d,
                 2.0 * (w * w - 1.0) / d, (1.0 - w / q + w * w) / d };
    }

    std::unique_ptr<LoudnessMeasurement> makeMeasurement (double rate, int channels)
    {
        auto measurement = std::make_unique<LoudnessMeasurement>();
        measurement->prepare (rate, channels, 512, 20);
        return measurement;
    }

    // The empty second callback would receive the running sample count after each block. This
    // helper does not need it.
    void measureAll (LoudnessMeasurement& measurement, const juce::AudioBuffer<float>& audio, int blockSize = 1024)
    {
        testing_support::feedInBlocks (audio, blockSize, [&] (const auto& block) { measurement.process (block); }, [] (int) {});
    }
}

TEST (KWeightingFilter, KeepsTheStandardSetAt48kAndReDerivesItElsewhere)
{
    for (const auto& set : { preFilter48k, rlbFilter48k })
    {
        auto filter = makeFilter (set);

        // Exact equality, not a tolerance: at 48 kHz the stored set must come back bit for bit,
        // with no recomputation.
        filter.prepare (48000.0, 2);
        EXPECT_EQ (filter.getCoefficients().b0, set.b0);
        EXPECT_EQ (filter.getCoefficients().a2, set.a2);

        filter.prepare (44100.0, 2);
        const auto expected = reDerived (set, 44100.0);
        const auto& actual = filter.getCoefficients();
        // A 1e-12 tolerance holds only if the filter follows the same arithmetic steps as
        // reDerived.
        EXPECT_NEAR (actual.b0, expected.b0, 1.0e-12);
        EXPECT_NEAR (actual.b1, expected.b1, 1.0e-12);
        EXPECT_NEAR (actual.b2, expected.b2, 1.0e-12);
        EXPECT_NEAR (actual.a1, expected.a1, 1.0e-12);
        EXPECT_NEAR (actual.a2, expected.a2, 1.0e-12);

        // The re-derived filter keeps the response it had at 48 kHz across the audible band.
        for (auto hz : { 20.0, 100.0, 997.0, 2000.0, 5000.0, 10000.0 })
            EXPECT_NEAR (magnitudeDb (actual, hz, 44100.0), magnitudeDb (set, hz, 48000.0), 0.05) << hz << " Hz";
    }

    // The two stages lift 997 Hz by the 0.691 dB that the loudness formula takes off again.
    auto pre = makeFilter (preFilter48k), rlb = makeFilter (rlbFilter48k);
    pre.prepare (44100.0, 1);
    rlb.prepare (44100.0, 1);
    // The stages are cascaded, so their dB magnitudes add to give the combined lift.
    EXPECT_NEAR (magnitudeDb (pre.getCoefficients(), 997.0, 44100.0) + magnitudeDb (rlb.getCoefficients(), 997.0, 44100.0),
                 0.691, 0.01);
}

TEST (KWeightingFilter, SmallOutputsBecomeZeroAndStateStaysFinite)
{
    auto filter = makeFilter (rlbFilter48k);
    filter.prepare (48000.0, 1);

    juce::AudioBuffer<float> buffer (1, 4);
    // For the RLB stage b0 = 1, so the raw first output would be about 1e-9. Expecting exactly 0
    // shows that outputs this small are set to zero.
    buffer.setSample (0, 0, 1.0e-9f);
    buffer.setSample (0, 1, 0.0f);
    // The extreme pair is followed by a normal sample after the clear, which shows that neither
    // output nor state ends as Inf or NaN.
    buffer.setSample (0, 2, std::numeric_limits<float>::max());
    buffer.setSample (0, 3, -std::numeric_limits<float>::max());
    filter.process (buffer);

    EXPECT_EQ (buffer.getSample (0, 0), 0.0f);
    EXPECT_EQ (buffer.getSample (0, 1), 0.0f);
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 2)));
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 3)));

    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    filter.process (buffer);
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 0)));
}

// The short-term value first appears when the first sub-block completes, the integrated value
// with the first gating block (every 100 ms of sub-blocks).
TEST (LoudnessMeasurement, SubBlockGridFollowsTheSampleRate)
{
    // Rates and their grids: 48000 and 44100 give 50 ms sub-blocks, two per gating step; 22050/735
    // gives a third of 100 ms; 11025/1102 is one sub-block of about 100 ms.
    struct Grid { double rate; int samplesPerSubBlock, subBlocksPer100ms; };

    for (const auto& grid : { Grid { 48000.0, 2400, 2 }, Grid { 44100.0, 2205, 2 }, Grid { 22050.0, 735, 3 },
                              Grid { 11025.0, 1102, 1 }, Grid { 2000.0, 100, 2 } })
    {
        SCOPED_TRACE (grid.rate);
        auto measurement = makeMeasurement (grid.rate, 2);
        // The tone sits at a twentieth of the rate, so every grid sees it at the same place
        // relative to Nyquist.
        const auto audio = Programme (grid.rate, 2).tone (-20.0, 1.0, 0.05 * grid.rate).build();
        const auto firstGatingBlock = grid.samplesPerSubBlock * grid.subBlocksPer100ms;

        // One sample short of the first sub-block, so no short-term value exists yet.
        measurement->process (testing_support::section (audio, 0, grid.samplesPerSubBlock - 1));
        EXPECT_EQ (measurement->getShortTerm(), -300.0f);

        measurement->process (testing_support::section (audio, grid.samplesPerSubBlock - 1, 1));
        EXPECT_GT (measurement->getShortTerm(), -100.0f);
        EXPECT_LT (measurement->getShortTerm(), 0.0f);

        // At 11025 Hz one sub-block already spans the gating step, so the integrated value appears
        // together with the short-term one.
        if (grid.subBlocksPer100ms > 1)
        {
            // Stops one sample before the first gating block; at 48 kHz this is 4800 - 1 - 2400 =
            // 2399 samples.
            measurement->process (testing_support::section (audio, grid.samplesPerSubBlock, firstGatingBlock - 1 - grid.samplesPerSubBlock));
            EXPECT_EQ (measurement->getIntegrated(), -300.0f);
            measurement->process (testing_support::section (audio, firstGatingBlock - 1, 1));
        }

        EXPECT_GT (measurement->getIntegrated(), -100.0f);
        EXPECT_LT (measurement->getIntegrated(), 0.0f);
    }
}

TEST (LoudnessMeasurement, FullScaleSineReadsItsLevelPerChannel)
{
    auto oneChannel = makeMeasurement (48000.0, 2), bothChannels = makeMeasurement (48000.0, 2);

    // Each 0 dBFS channel has a mean square of 0.5 (-3.01 dB), and the two channels sum to 0 dB.
    // The 997 Hz lift cancels the formula's offset. 3.5 s fills the 3 s short-term window.
    auto audio = Programme (48000.0, 2).tone (0.0, 3.5, 997.0).build();
    measureAll (*bothChannels, audio);
    audio.clear (1, 0, audio.getNumSamples());
    measureAll (*oneChannel, audio);

    EXPECT_NEAR (bothChannels->getShortTerm(), 0.0f, 0.01f);
    EXPECT_NEAR (oneChannel->getShortTerm(), -3.01f, 0.01f);
}

TEST (LoudnessMeasurement, SilenceAndAudioBelowTheAbsoluteGateGiveNoValue)
{
    auto measurement = makeMeasurement (48000.0, 2);

    // A -80 dB tone is below the absolute gate, so integrated has no value, while short-term still
    // reports a value under -70.
    measureAll (*measurement, Programme (48000.0, 2).silence (4.0).tone (-80.0, 6.0).build());
    EXPECT_EQ (measurement->getIntegrated(), -300.0f);
    EXPECT_LT (measurement->getShortTerm(), -70.0f);

    // The same measurement continues without a reset. The 3.5 s of silence empties the short-term
    // window, and the earlier -80 material stays gated out.
    measureAll (*measurement, Programme (48000.0, 2).tone (-30.0, 20.0).silence (3.5).build());
    EXPECT_EQ (measurement->getShortTerm(), -300.0f);
    EXPECT_NEAR (measurement->getIntegrated(), -30.0f, 0.1f);  // the silence after it is not counted

    measurement->reset();
    EXPECT_EQ (measurement->getShortTerm(), -300.0f);
    EXPECT_EQ (measurement->getIntegrated(), -300.0f);
}

// The first gating block is taken 100 ms after a reset, on a 400 ms window that is still three
// quarters silent: a steady -20 LUFS tone first reads 6 dB low, in 0.1 LU bins.
TEST (LoudnessMeasurement, GatingStartsAfterTheFirstHundredMilliseconds)
{
    auto measurement = makeMeasurement (48000.0, 2);
    const auto tone = Programme (48000.0, 2).tone (-20.0, 0.2, 997.0).build();

    // 4799 samples is one short of 100 ms at 48 kHz.
    measurement->process (testing_support::section (tone, 0, 4799));
    EXPECT_EQ (measurement->getIntegrated(), -300.0f);

    measurement->process (testing_support::section (tone, 4799, 1));
    EXPECT_NEAR (measurement->getIntegrated(), -26.0f, 0.05f);

    // The second block, at 200 ms, sees half a window of tone.
    measurement->process (testing_support::section (tone, 4800, 4800));
    // The second block is -23 and the first -26, so the block powers average to 10·log10((0.002512
    // + 0.005012) / 2) ≈ -24.25.
    const auto expected = 10.0 * std::log10 ((std::pow (10.0, -2.6) + std::pow (10.0, -2.3)) / 2.0);
    EXPECT_NEAR (measurement->getIntegrated(), expected, 0.05);
}

TEST (LoudnessMeasurement, ResultsDoNotDependOnHowTheAudioIsCutIntoBlocks)
{
    constexpr double rate = 44100.0;
    // 37·8192 = 303104 divides evenly by 1, 37, 2048 and 8192, so every block size lands exactly
    // on each checkpoint.
    constexpr int checkpoint = 37 * 8192;  // a boundary of every block size below

    juce::Random random (3);
    Programme programme (rate, 2);
    // Noise that grows louder, tones that fall by 3 dB per step and growing silences give loud,
    // quiet and gated stretches.
    for (int i = 0; i < 7; ++i)
        programme.noise (0.02 + 0.15 * i, 1.1, random).tone (-18.0 - 3.0 * i, 0.9, 220.0 * (i + 1)).silence (0.13 * i);

    ASSERT_GE (programme.getNumSamples(), 2 * checkpoint);
    const auto whole = programme.build();
    const auto audio = testing_support::section (whole, 0, 2 * checkpoint);

    std::vector<std::pair<float, float>> reference;

    for (auto blockSize : { 1, 37, 2048, 8192 })
    {
        SCOPED_TRACE (blockSize);
        auto measurement = makeMeasurement (rate, 2);
        std::vector<std::pair<float, float>> atCheckpoints;

        testing_support::feedInBlocks (audio, blockSize, [&] (const auto& block) { measurement->process (block); },
                                       [&] (int samplesSoFar)
                                       {
                                           // Runs after every block, but records only at multiples
                                           // of checkpoint, which gives exactly two entries.
                                           if (samplesSoFar % checkpoint == 0)
                                               atCheckpoints.emplace_back (measurement->getShortTerm(), measurement->getIntegrated());
                                       });

        ASSERT_EQ (atCheckpoints.size(), 2u);
        EXPECT_GT (atCheckpoints.back().second, -100.0f);

        // The first block size (1 sample) sets the reference. Later sizes must match with exact
        // float equality.
        if (reference.empty())
            reference = atCheckpoints;
        else
            EXPECT_EQ (atCheckpoints, reference);
    }
}

TEST (LoudnessMeasurement, NonFiniteSamplesCountAsSilence)
{
    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        auto withBad = makeMeasurement (48000.0, 2), withZeros = makeMeasurement (48000.0, 2);
        auto poisoned = Programme (48000.0, 2).tone (-20.0, 4.0).build(), zeroed = poisoned;

        // Every 97th sample is replaced, with i's parity choosing the channel, and the same
        // positions are zeroed in the copy.
        for (int i = 0; i < poisoned.getNumSamples(); i += 97)
        {
            poisoned.setSample (i % 2, i, bad);
            zeroed.setSample (i % 2, i, 0.0f);
        }

        const auto clean = Programme (48000.0, 2).tone (-26.0, 4.0).build();
        measureAll (*withBad, poisoned);
        measureAll (*withZeros, zeroed);
        // Equal readings mean the bad samples were handled exactly as zeros in both filtering and
        // power.
        EXPECT_EQ (withBad->getShortTerm(), withZeros->getShortTerm());

        // The filters carried on without NaN state.
        measureAll (*withBad, clean);
        measureAll (*withZeros, clean);
        EXPECT_EQ (withBad->getShortTerm(), withZeros->getShortTerm());
        EXPECT_EQ (withBad->getIntegrated(), withZeros->getIntegrated());
        EXPECT_TRUE (std::isfinite (withBad->getIntegrated()));
    }
}

// Squares that overflow to Inf must neither stick in the windows nor reach the histogram.
TEST (LoudnessMeasurement, SamplesBeyondAnyRealSignalLeaveFiniteValues)
{
    // 1e30 squared is 1e60, beyond float range, even where filtering stays finite.
    for (auto extreme : { 1.0e30f, std::numeric_limits<float>::max() })
    {
        SCOPED_TRACE (extreme);
        auto measurement = makeMeasurement (48000.0, 2);
        juce::AudioBuffer<float> burst (2, 48000);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < burst.getNumSamples(); ++i)
                burst.setSample (c, i, i % 2 == 0 ? extreme : -extreme);

        measureAll (*measurement, burst);
        // The overflowing squares are dropped, so the short-term value is empty rather than
        // infinite.
        EXPECT_EQ (measurement->getShortTerm(), -300.0f);

        measureAll (*measurement, Programme (48000.0, 2).tone (-23.0, 5.0).build());
        // Five seconds of tone push the burst out of the 3 s window, and a -23 reading shows
        // nothing stuck.
        EXPECT_NEAR (measurement->getShortTerm(), -23.0f, 0.1f);
        EXPECT_TRUE (std::isfinite (measurement->getIntegrated()));
    }
}

//==============================================================================
// EBU Tech 3341 conformance (stereo 1 kHz sines; each level is the sine's peak in dBFS),
// at both common rates. The standard allows +-0.1 LU.
class EbuConformance : public ::testing::TestWithParam<double>
{
protected:
    double rate() const     { return GetParam(); }
};

TEST_P (EbuConformance, Cases1To5IntegratedAndShortTerm)
{
    struct Segment { double dbfs, seconds; };
    struct Case { int number; std::vector<Segment> segments; float shortTerm, integrated; };
    // Marks cases where only integrated is compared. No case expects 0.
    constexpr auto unchecked = 0.0f;

    // Case 4 drops the -72 segments at the absolute gate. The -36 segments then fall under the
    // relative gate (about -24.2 - 10), which leaves -23. For case 5, (20·10^-2.6·2 + 20.1·10^-2)
    // / 60.1 gives about -23.0.
    const Case cases[] = {
        { 1, { { -23.0, 20.0 } }, -23.0f, -23.0f },
        { 2, { { -33.0, 20.0 } }, -33.0f, -33.0f },
        { 3, { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }, unchecked, -23.0f },
        { 4, { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } }, unchecked, -23.0f },
        { 5, { { -26.0, 20.0 }, { -20.0, 20.1 }, { -26.0, 20.0 } }, unchecked, -23.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("case " + std::to_string (c.number));
        Programme programme (rate(), 2);
        for (const auto& segment : c.segments)
            programme.tone (segment.dbfs, segment.seconds);

        auto measurement = makeMeasurement (rate(), 2);
        measureAll (*measurement, programme.build());

        EXPECT_NEAR (measurement->getIntegrated(), c.integrated, 0.1f);
        if (c.shortTerm != unchecked)
        {
            EXPECT_NEAR (measurement->getShortTerm(), c.shortTerm, 0.1f);
        }
    }
}

TEST_P (EbuConformance, Case9ShortTermStaysConstantOnceTheWindowIsFull)
{
    Programme programme (rate(), 2);
    // Each 3 s period matches the window, so a full window always holds 1.34 s at -20 and 1.66 s
    // at -30, giving (0.0134 + 0.00166) / 3 ≈ -23.0.
    for (int i = 0; i < 5; ++i)
        programme.tone (-20.0, 1.34).tone (-30.0, 1.66);

    auto measurement = makeMeasurement (rate(), 2);
    int readings = 0;
    auto largestError = 0.0f;

    testing_support::feedInBlocks (programme.build(), 480, [&] (const auto& block) { measurement->process (block); },
                                   [&] (int samplesSoFar)
                                   {
                                       // Readings start once the window is first full.
                                       if (samplesSoFar >= 3.0 * rate())
                                       {
                                           ++readings;
                                           largestError = juce::jmax (largestError, std::abs (measurement->getShortTerm() + 23.0f));
                                       }
                                   });
    // 12 s of 480-sample blocks gives 1102 readings at 44.1 kHz and 1200 at 48 kHz.
    EXPECT_GT (readings, 1000);
    EXPECT_LT (largestError, 0.1f);
}

// Cases 10 and 11: 3 s bursts at every alignment to the meter's grid; the highest short-term
// reading of each burst is its level.
TEST_P (EbuConformance, Case10EveryBurstReachesItsLevelWhateverItsOffset)
{
    for (int offset = 0; offset < 20; ++offset)
    {
        SCOPED_TRACE (offset);
        auto measurement = makeMeasurement (rate(), 2);
        auto highest = -300.0f;

        // The lead-in moves by 0.1373 s per offset, which places the burst at varied points on the
        // meter's grid.
        const auto audio = Programme (rate(), 2).silence (0.25 + 0.1373 * offset).tone (-23.0, 3.0).silence (1.0).build();
        testing_support::feedInBlocks (audio, 256, [&] (const auto& block) { measurement->process (block); },
                                       [&] (int) { highest = juce::jmax (highest, measurement->getShortTerm()); });

        EXPECT_NEAR (highest, -23.0f, 0.1f);
    }
}

TEST_P (EbuConformance, Case11BurstsOfRisingLevelEachReachTheirOwn)
{
    // One measurement serves all bursts. Each burst is preceded by at least 3 s of silence, which
    // empties the window before the next level.
    auto measurement = makeMeasurement (rate(), 2);

    for (int burst = 0; burst < 20; ++burst)
    {
        // Levels rise from -38 to -19 dB, one per burst.
        const auto level = -38.0 + burst;
        const auto audio = Programme (rate(), 2).silence (3.0 + 0.0617 * burst).tone (level, 3.0).build();
        auto highest = -300.0f;

        testing_support::feedInBlocks (audio, 333, [&] (const auto& block) { measurement->process (block); },
                                       [&] (int) { highest = juce::jmax (highest, measurement->getShortTerm()); });

        EXPECT_NEAR (highest, (float) level, 0.1f) << "burst " << burst;
    }
}

// Names each instance by its rate, for example 44100Hz.
INSTANTIATE_TEST_SUITE_P (SampleRates, EbuConformance, ::testing::Values (44100.0, 48000.0),
                          [] (const auto& rateInfo) { return std::to_string ((int) rateInfo.param) + "Hz"; });
