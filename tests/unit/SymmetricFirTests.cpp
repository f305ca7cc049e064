/*
 * Checks SymmetricFir against a double-precision direct convolution of two channels of seeded
 * noise, fed in blocks of uneven, cycling sizes. It also checks that after reset an impulse
 * returns the taps exactly. filterInBlocks drives a prepared filter channel by channel for each
 * block, and convolveInDouble is the reference.
 */
#include "dsp/SymmetricFir.h"
#include "dsp/WeightImpulseResponses.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    constexpr int maxBlock = 256;

    /** Runs each channel through the filter in blocks whose sizes cycle through `sizes`. */
    std::vector<std::vector<float>> filterInBlocks (SymmetricFir& fir, std::vector<std::vector<float>> channels,
                                                    std::initializer_list<int> sizes)
    {
        // Channels arrive by copy and are filtered in place, so the caller's input stays untouched
        // for the reference; every channel is taken to be as long as channel 0.
        const auto length = (int) channels[0].size();

        // Sizes repeat modulo their count and the last block is cut short: 4000 samples run seven
        // cycles of 541, then 1, 3, 64 and 145.
        for (int start = 0, step = 0; start < length; ++step)
        {
            const auto n = juce::jmin (length - start, *(sizes.begin() + step % (int) sizes.size()));

            // Channels alternate within each block, so any history one channel leaks into another
            // shows up as a mismatch.
            for (size_t ch = 0; ch < channels.size(); ++ch)
                fir.process ((int) ch, channels[ch].data() + start, n);

            start += n;
        }

        return channels;
    }

    std::vector<double> convolveInDouble (const std::vector<float>& taps, const std::vector<float>& input)
    {
        std::vector<double> out (input.size());

        // Samples before the start count as zero, matching a filter that begins from silence.
        for (size_t i = 0; i < input.size(); ++i)
            for (size_t k = 0; k < taps.size() && k <= i; ++k)
                out[i] += (double) taps[k] * input[i - k];

        return out;
    }
}

TEST (SymmetricFir, MatchesADirectConvolutionInAnyBlockSizes)
{
    const auto& weight48k = WeightImpulseResponse::all()[1];
    const auto& weight192k = WeightImpulseResponse::all()[5];

    struct Case { const char* name; std::vector<float> taps; };
    const Case cases[] = {
        { "48 kHz weight band-pass", { weight48k.taps, weight48k.taps + weight48k.numTaps } },
        { "192 kHz weight band-pass", { weight192k.taps, weight192k.taps + weight192k.numTaps } },
        { "odd length", { 0.25f, -0.5f, 1.0f, -0.5f, 0.25f } },
        { "even length", { 0.1f, 0.7f, 0.7f, 0.1f } },
        { "one tap", { 0.5f } },
    };

    juce::Random random (7);
    std::vector<std::vector<float>> input (2, std::vector<float> (4000));
    for (auto& channel : input)
        for (auto& x : channel)
            x = 2.0f * random.nextFloat() - 1.0f;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SymmetricFir fir;
        fir.prepare (c.taps.data(), (int) c.taps.size(), 2, maxBlock);

        const auto output = filterInBlocks (fir, input, { 1, 3, 64, 200, maxBlock, 17 });

        for (size_t ch = 0; ch < input.size(); ++ch)
        {
            const auto expected = convolveInDouble (c.taps, input[ch]);

            // Full-scale noise: single-precision sums over up to a thousand taps stay this close.
            for (size_t i = 0; i < expected.size(); ++i)
                ASSERT_NEAR (output[ch][i], expected[i], 2.0e-6) << "channel " << ch << ", sample " << i;
        }
    }
}

TEST (SymmetricFir, ImpulseGivesTheTapsExactlyAndResetForgetsEarlierInput)
{
    const auto& response = WeightImpulseResponse::all()[1];
    SymmetricFir fir;
    fir.prepare (response.taps, response.numTaps, 1, maxBlock);

    // This loud block fills the history; if reset kept it, its tail would add to the impulse's
    // response.
    std::vector<float> loud (maxBlock, 0.9f);
    fir.process (0, loud.data(), maxBlock);
    fir.reset();

    // The impulse sits late in a block, so its response runs across several blocks.
    std::vector<float> signal (4 * maxBlock, 0.0f);
    // Sample 251, five before the first block boundary.
    constexpr int at = maxBlock - 5;
    signal[at] = 1.0f;
    const auto output = filterInBlocks (fir, { signal }, { maxBlock });

    for (int i = 0; i < (int) signal.size(); ++i)
    {
        const auto k = i - at;
        // One input of 1.0 among zeros makes each output a single tap, so exact equality holds.
        ASSERT_EQ (output[0][(size_t) i], k >= 0 && k < response.numTaps ? response.taps[k] : 0.0f) << i;
    }
}
