/*
 * Tests WeightStage: the designed FIR responses against a table of taps and gains, the latency
 * each prepare leaves, exact pass-through at weight zero, the wet path's timing, shape and level,
 * the mapping from amount to gain, stereo width, and non-finite input. The helpers feed audio in
 * blocks of at most blockSize. Before measuring the wet path they wait until the stage reports an
 * installed impulse response, then settle it with silence, so every run starts from the same
 * state. The noise helper uses a fixed seed, so runs fed the same call see identical input.
 */
#include "AllocationCounter.h"
#include "WeightStageSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // Used both as the maximum block size passed to prepare and as the chunk size fed to process,
    // so no block ever exceeds what the stage was prepared for.
    constexpr int blockSize = 256;

    // Walks the buffer in sub-blocks. A length that is not a multiple of blockSize ends with one
    // short block, e.g. 1000 samples go in as 256, 256, 256 and 232.
    void processInBlocks (WeightStage& stage, juce::AudioBuffer<float>& buffer)
    {
        juce::dsp::AudioBlock<float> all (buffer);

        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
            stage.process (all.getSubBlock ((size_t) start, (size_t) juce::jmin (blockSize, buffer.getNumSamples() - start)));
    }

    /** Checks that the prepared response is in use, then runs 100 ms of silence so every run
        starts from the same settled state. */
    void waitForImpulseResponse (WeightStage& stage, double rate, int channels)
    {
        juce::AudioBuffer<float> silence (channels, blockSize);
        // The polling below gives up after 10 s, so a response that never arrives fails the
        // assertion instead of hanging the test.
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        // The stage is kept processing silence, with a 1 ms pause, while the installed flag is
        // polled.
        while (! stage.isImpulseResponseInstalled() && juce::Time::getMillisecondCounter() < deadline)
        {
            silence.clear();
            stage.process (juce::dsp::AudioBlock<float> (silence));
            juce::Thread::sleep (1);
        }

        ASSERT_TRUE (stage.isImpulseResponseInstalled());

        // This is enough whole blocks to cover at least 100 ms. At 48 kHz, 4800 / 256 = 18, plus 1
        // gives 19 blocks, or 4864 samples.
        for (int i = 0; i < (int) (0.1 * rate) / blockSize + 1; ++i)
        {
            silence.clear();
            stage.process (juce::dsp::AudioBlock<float> (silence));
        }

        // The wait took a varying number of blocks: start the followers afresh so runs compare.
        stage.compressorCore.reset();
        stage.upwardCore.reset();
    }

    juce::AudioBuffer<float> noise (int channels, int samples, float level)
    {
        // The fixed seed makes every call with the same sizes return the same buffer, sample for
        // sample. Values are uniform in [-level, level), since nextFloat lies in [0, 1).
        juce::Random random (42);
        juce::AudioBuffer<float> buffer (channels, samples);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (ch, i, level * (2.0f * random.nextFloat() - 1.0f));

        return buffer;
    }

    /** The linear part of the wet path for a unit impulse: the rate's band-pass, then the shelf. */
    std::vector<double> bandPassThenShelf (double rate)
    {
        // Picks the table entry whose rate equals the given one, so callers pass only listed
        // rates.
        const WeightImpulseResponse* response = nullptr;
        for (auto& r : WeightImpulseResponse::all())
            if (r.sampleRate == (int) rate)
                response = &r;

        // The shelf's last argument is its linear gain factor. Processing the band-pass taps
        // through it gives the cascade of both filters.
        juce::dsp::IIR::Filter<double> shelf (juce::dsp::IIR::Coefficients<double>::makeHighShelf (rate, 3241.0, 0.7071, 0.182));
        // Twice the tap count: the taps followed by as many zeros, so the shelf's tail after the
        // band-pass is kept too.
        std::vector<double> out (2 * (size_t) response->numTaps);

        for (size_t k = 0; k < out.size(); ++k)
            out[k] = shelf.processSample (k < (size_t) response->numTaps ? response->taps[k] : 0.0);

        return out;
    }

    /** Real (zero-phase) amplitude of a symmetric response at a frequency. */
    double amplitude (const WeightImpulseResponse& r, double hz)
    {
        const auto centre = r.latency();
        double sum = r.taps[centre];

        // A symmetric response's phase is linear around the centre tap. Removing that delay leaves
        // the real sum h[c] + 2 Σ h[c+k] cos(2π f k / fs). At 0 Hz this is just the sum of the
        // taps.
        for (int k = 1; k <= centre; ++k)
            sum += 2.0 * r.taps[centre + k] * std::cos (juce::MathConstants<double>::twoPi * hz * k / r.sampleRate);

        return sum;
    }

    double gainDb (const WeightImpulseResponse& r, double hz)
    {
        // The absolute value makes a sign flip in the amplitude read as the same gain. A zero
        // amplitude would give minus infinity.
        return 20.0 * std::log10 (std::abs (amplitude (r, hz)));
    }
}

TEST (WeightStage, DesignedImpulseResponsesMatchTheirTable)
{
    struct Row
    {
        int rate, taps;
        double sum, centreTap;
        std::array<double, 7> gains;  // at 100, 250, 500 Hz, 1, 2, 4, 8 kHz
        double peakHz, bandLow, bandHigh;
    };

    // Expected dB at the seven listed frequencies. The 44.1 and 48 kHz designs are narrower, and
    // every rate from 88.2 kHz up shares one wide set.
    const std::array<double, 7> narrow44 { -24.3, -5.5, -0.1, -0.5, -2.2, -8.9, -39.2 };
    const std::array<double, 7> narrow48 { -22.1, -5.5, -0.1, -0.5, -1.9, -7.6, -32.7 };
    const std::array<double, 7> wide { -11.9, -5.7, -0.8, -0.1, -0.6, -2.3, -9.4 };
    // The sum column is the response's gain at 0 Hz. For 44100 Hz, 0.0034 is about -49 dB.
    const Row rows[] = {
        { 44100, 473, 0.0034, 0.147, narrow44, 500.0, 300.0, 2400.0 },
        { 48000, 473, 0.0092, 0.147, narrow48, 515.0, 300.0, 2600.0 },
        { 88200, 473, 0.1916, 0.147, wide, 750.0, 346.0, 4600.0 },
        { 96000, 515, 0.1916, 0.136, wide, 750.0, 346.0, 4500.0 },
        { 176400, 945, 0.1916, 0.074, wide, 750.0, 346.0, 4500.0 },
        { 192000, 1029, 0.1916, 0.068, wide, 750.0, 346.0, 4500.0 },
    };
    const double listed[] = { 100.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0 };

    const auto& responses = WeightImpulseResponse::all();
    // Rows are matched to WeightImpulseResponse::all() by position, so the table must keep the
    // same order as that list.
    ASSERT_EQ (responses.size(), std::size (rows));

    for (size_t t = 0; t < responses.size(); ++t)
    {
        const auto& r = responses[t];
        const auto& row = rows[t];
        SCOPED_TRACE (r.sampleRate);

        ASSERT_EQ (r.sampleRate, row.rate);
        ASSERT_EQ (r.numTaps, row.taps);
        const auto centre = r.latency();
        // The latency is the centre index, e.g. 473 taps give 236 and 1029 give 514, the values
        // the latency test expects.
        EXPECT_EQ (centre, (row.taps - 1) / 2);

        double sum = 0.0;
        for (int k = 0; k < r.numTaps; ++k)
        {
            sum += r.taps[k];
            // Exact equality: mirrored taps must be bit-identical, not merely close.
            ASSERT_EQ (r.taps[k], r.taps[r.numTaps - 1 - k]) << "linear phase needs symmetry";
            // The centre tap must be strictly larger than every other tap's magnitude.
            ASSERT_TRUE (k == centre || std::abs (r.taps[k]) < r.taps[centre]) << "tap " << k << " outgrows the centre";
        }

        EXPECT_NEAR (sum, row.sum, 0.0001);
        EXPECT_NEAR (r.taps[centre], row.centreTap, 0.0005);

        for (size_t i = 0; i < row.gains.size(); ++i)
            EXPECT_NEAR (gainDb (r, listed[i]), row.gains[i], 0.05) << "at " << listed[i] << " Hz";

        // The top is flat at -0.1 dB, reached at the listed peak; the -3 dB band is one piece.
        double largest = -1000.0, bandLow = 0.0, bandHigh = 0.0;
        // The sweep steps 1 Hz up to 10 kHz, then 50 Hz. The band check below relies on 1 Hz
        // steps, which holds because every listed band ends below 4600 Hz.
        for (double hz = 1.0; hz < r.sampleRate / 2.0; hz += hz < 10000.0 ? 1.0 : 50.0)
        {
            const auto g = gainDb (r, hz);
            largest = std::max (largest, g);

            if (g >= -3.0)
            {
                if (bandLow == 0.0)
                    bandLow = hz;
                // Each passing frequency must directly follow the previous passing one. A dip
                // below -3 dB inside the band would leave a gap and fail here.
                ASSERT_TRUE (bandHigh == 0.0 || bandHigh == hz - 1.0) << "-3 dB band broken at " << hz;
                bandHigh = hz;
            }
        }

        EXPECT_NEAR (largest, -0.1, 0.05);
        // The listed peak frequency must come within 0.02 dB of the largest gain found.
        EXPECT_LT (largest - gainDb (r, row.peakHz), 0.02);
        EXPECT_NEAR (bandLow, row.bandLow, 5.0);
        EXPECT_NEAR (bandHigh, row.bandHigh, 50.0);
    }
}

TEST (WeightStage, LatencyFollowsTheHostRateAndStaysOnUnlistedRates)
{
    struct Step { double rate; float latency; };

    // One stage prepared in turn, as a host changing its rate would.
    const Step sequence[] = { { 32000.0, 236.0f },  // after construction: the 48 kHz response
                              { 44100.0, 236.0f }, { 48000.0, 236.0f }, { 88200.0, 236.0f },
                              { 96000.0, 257.0f }, { 32000.0, 257.0f },  // keeps the 96 kHz one
                              { 8000.0, 257.0f },  { 176400.0, 472.0f }, { 192000.0, 514.0f },
                              { 22050.0, 514.0f }, { 48000.0, 236.0f } };
    WeightStage stage;
    // Before any prepare, the stage reports no latency.
    EXPECT_EQ (stage.latencySamples, 0.0f);

    for (auto step : sequence)
    {
        // Rates missing from the table keep whatever latency the previous prepare left: 8 kHz
        // keeps 257, and 22.05 kHz keeps 514. A later listed rate switches back, as the final 48
        // kHz step shows.
        stage.prepare (step.rate, 2, blockSize);
        EXPECT_EQ (stage.latencySamples, step.latency) << "at " << step.rate;
    }
}

TEST (WeightStage, WeightZeroIsTheInputDelayedByTheLatency)
{
    for (double rate : { 44100.0, 96000.0, 32000.0 })
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, channels " + juce::String (channels));
            WeightStage stage;
            stage.prepare (rate, channels, blockSize);
            // At weight zero no impulse response is waited for. The output must still be the
            // input, exactly.
            testing_support::applyProcessorWeightSettings (stage, 0.0f);

            auto input = noise (channels, 8 * blockSize, 0.5f);
            auto output = input;
            processInBlocks (stage, output);

            const auto latency = (int) stage.latencySamples;
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < output.getNumSamples(); ++i)
                    ASSERT_EQ (output.getSample (ch, i), i < latency ? 0.0f : input.getSample (ch, i - latency)) << i;
        }
}

TEST (WeightStage, WetPathLinesUpWithTheDelayedDry)
{
    struct Case { double rate; int channels; };

    for (auto c : { Case { 48000.0, 2 }, Case { 96000.0, 2 }, Case { 192000.0, 2 }, Case { 44100.0, 1 } })
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, channels " + juce::String (c.channels));
        WeightStage stage;
        stage.prepare (c.rate, c.channels, blockSize);
        testing_support::applyProcessorWeightSettings (stage, 10.0f);
        waitForImpulseResponse (stage, c.rate, c.channels);

        // A small Dirac in the middle of a block, opposite on the two channels: the wet path
        // is then close to linear.
        constexpr int at = 3 * blockSize + 17;
        constexpr float height = 0.05f;
        // Twelve blocks are enough for the longest comparison. At 192 kHz the window runs to 785 +
        // 3 + 2057 = 2845 samples, inside 3072.
        juce::AudioBuffer<float> buffer (c.channels, 12 * blockSize);
        buffer.clear();
        for (int ch = 0; ch < c.channels; ++ch)
            buffer.setSample (ch, at, ch == 0 ? height : -height);
        processInBlocks (stage, buffer);

        const auto latency = (int) stage.latencySamples;
        const auto expected = bandPassThenShelf (c.rate);

        for (int ch = 0; ch < c.channels; ++ch)
        {
            SCOPED_TRACE (ch);

            // Take the dry impulse away: what is left is the wet path's response.
            std::vector<float> wet (buffer.getReadPointer (ch), buffer.getReadPointer (ch) + buffer.getNumSamples());
            // The dry impulse sits at the input position plus the latency. Removing it leaves only
            // the wet part of the output.
            wet[(size_t) (at + latency)] -= ch == 0 ? height : -height;

            // The wet path must stay silent before the impulse arrives.
            for (int i = 0; i < at; ++i)
                ASSERT_LT (std::abs (wet[(size_t) i]), 1.0e-6f) << "wet output before the impulse at " << i;

            // The band-pass centre lands on the delayed dry impulse: the wet response matches
            // band-pass plus shelf started at the input impulse, and no shifted copy does better.
            auto match = [&] (int shift)
            {
                double dot = 0.0, wetEnergy = 0.0, expectedEnergy = 0.0;
                for (size_t k = 0; k < expected.size(); ++k)
                {
                    // The expected response is laid from the input impulse, not from the delayed
                    // dry one. The band-pass delay then puts its centre on the dry impulse.
                    const auto w = (double) wet[(size_t) (at + shift) + k];
                    dot += w * expected[k];
                    wetEnergy += w * w;
                    expectedEnergy += expected[k] * expected[k];
                }
                return std::abs (dot) / std::sqrt (wetEnergy * expectedEnergy);
            };

            // The unshifted window must correlate above 0.99, and each neighbouring shift of up to
            // 3 samples must correlate less.
            EXPECT_GT (match (0), 0.99);
            for (int shift : { -3, -2, -1, 1, 2, 3 })
                EXPECT_LT (match (shift), match (0)) << "shift " << shift;
        }
    }
}

TEST (WeightStage, WeightTenAddsTheScaledWetPath)
{
    constexpr double rate = 48000.0;
    auto input = noise (2, 16 * blockSize, 0.3f);

    // Each run builds a fresh stage and processes the same input. The allocation counter makes the
    // processing fail if it allocates any memory.
    auto run = [&] (float weight, bool wetOnly)
    {
        WeightStage stage;
        stage.prepare (rate, 2, blockSize);
        testing_support::applyProcessorWeightSettings (stage, weight);
        // wetOnly makes the stage output only the wet path, without the delayed dry signal.
        stage.wetOnly = wetOnly;
        waitForImpulseResponse (stage, rate, 2);
        auto output = input;
        {
            testing_support::ScopedAllocationCounter allocations;
            processInBlocks (stage, output);
            EXPECT_EQ (allocations.count(), 0);
        }
        return output;
    };

    const auto full = run (10.0f, false);
    const auto wetAtTen = run (10.0f, true);
    const auto wetAtFive = run (5.0f, true);
    // 236 is the latency at 48 kHz, from the 473-tap response.
    const auto latency = 236;

    double wetEnergy = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
        {
            const auto dry = i < latency ? 0.0f : input.getSample (ch, i - latency);
            // The full output minus the delayed dry input must equal the wet-only output, so the
            // two paths simply add.
            ASSERT_NEAR (full.getSample (ch, i) - dry, wetAtTen.getSample (ch, i), 1.0e-6f);
            // Same path, only the level differs: 0.2308 against 13 x 0.008832 + 0.001168.
            ASSERT_NEAR (wetAtTen.getSample (ch, i) * (0.115984f / 0.2308f), wetAtFive.getSample (ch, i), 1.0e-6f);
            wetEnergy += (double) wetAtTen.getSample (ch, i) * wetAtTen.getSample (ch, i);
        }

    // A silent wet path would pass both comparisons, so it is ruled out here.
    EXPECT_GT (wetEnergy, 0.0);
}

TEST (WeightStage, AmountToGain)
{
    // From 0 to 1 the gain is 0.01 per unit, e.g. 0.78 gives 0.0078. Anything above 26, negative,
    // NaN or infinite gives 0.
    const std::pair<float, float> cases[] = { { 0.0f, 0.0f }, { 0.5f, 0.005f }, { 0.78f, 0.0078f }, { 1.0f, 0.01f },
                                              { 13.0f, 0.115984f }, { 26.0f, 0.2308f }, { 26.01f, 0.0f },
                                              { -0.1f, 0.0f }, { std::nanf (""), 0.0f },
                                              { std::numeric_limits<float>::infinity(), 0.0f } };

    for (auto [amount, gain] : cases)
        EXPECT_NEAR (WeightStage::amountToGain (amount), gain, 1.0e-6f) << amount;
}

TEST (WeightStage, WidthShapesTheWetChannels)
{
    // Identical channels stay identical through the unlinked cores and per-channel filters;
    // opposite ones stay opposite, since every part of the path is odd.
    struct Case { float width; bool opposite; };

    for (auto c : { Case { 0.0f, false }, Case { 200.0f, true } })
    {
        SCOPED_TRACE (c.width);
        WeightStage stage;
        stage.prepare (48000.0, 2, blockSize);
        testing_support::applyProcessorWeightSettings (stage, 10.0f);
        // Width 0 must make the two wet channels identical, and 200 must make them exact
        // opposites.
        stage.widthPercent = c.width;
        stage.wetOnly = true;
        waitForImpulseResponse (stage, 48000.0, 2);

        auto buffer = noise (2, 8 * blockSize, 0.4f);
        buffer.applyGain (1, 0, buffer.getNumSamples(), 0.3f);  // unrelated left and right
        processInBlocks (stage, buffer);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (1, i), c.opposite ? -buffer.getSample (0, i) : buffer.getSample (0, i)) << i;

        // The left channel must carry signal, so the equality does not come from silence.
        EXPECT_GT (buffer.getMagnitude (0, 0, buffer.getNumSamples()), 0.0f);
    }
}

// NaN and infinite samples leave with the dry path, once, after the latency; the wet path takes
// the whole frame they are in as silence, so the cores' followers, the convolution histories and
// the shelves go on exactly as for a signal with a silent frame in their place (mono too).
TEST (WeightStage, NonFiniteInputNeverPoisonsTheWetPath)
{
    constexpr float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };

    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        auto poisoned = noise (channels, 24 * blockSize, 0.3f);
        auto silenced = poisoned;
        std::vector<int> badFrames;

        // Bad values go into frames 100, 140 and 180, on channel i modulo the channel count:
        // always channel 0 in mono, and channels 0, 1 and 0 in stereo. The reference zeroes every
        // channel of those frames.
        for (int i = 0; i < 3; ++i)
        {
            const auto frame = 100 + 40 * i;
            badFrames.push_back (frame);
            poisoned.setSample (i % channels, frame, bad[i]);

            for (int ch = 0; ch < channels; ++ch)
                silenced.setSample (ch, frame, 0.0f);
        }

        // A copy of the input, kept because processing overwrites poisoned in place. It shows
        // later which input samples were non-finite.
        const auto poisonedInput = poisoned;
        int latency = 0;

        // Both buffers go through identically prepared and settled stages. The latency is the same
        // for both, so keeping the last one is enough.
        for (auto* buffer : { &poisoned, &silenced })
        {
            WeightStage stage;
            stage.prepare (48000.0, channels, blockSize);
            testing_support::applyProcessorWeightSettings (stage, 10.0f);
            // With the real response in place, a poisoned convolution history would show.
            waitForImpulseResponse (stage, 48000.0, channels);
            processInBlocks (stage, *buffer);
            latency = (int) stage.latencySamples;
        }

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < poisoned.getNumSamples(); ++i)
            {
                // The input frame whose dry sample reaches output sample i. It is negative during
                // the latency, so it never matches a bad frame there.
                const auto frame = i - latency;

                // Outside the delayed bad frames, the outputs must agree to 1e-5. For a bad frame,
                // only the channel that held the non-finite input is checked; it must stay
                // non-finite.
                if (std::find (badFrames.begin(), badFrames.end(), frame) == badFrames.end())
                {
                    ASSERT_NEAR (poisoned.getSample (ch, i), silenced.getSample (ch, i), 1.0e-5f)
                        << "channel " << ch << ", sample " << i;
                }
                else if (! std::isfinite (poisonedInput.getSample (ch, frame)))
                {
                    EXPECT_FALSE (std::isfinite (poisoned.getSample (ch, i))) << "channel " << ch << ", sample " << i;
                }
            }
    }
}
