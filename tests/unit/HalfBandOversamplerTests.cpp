/*
 * Checks HalfBandOversampler against juce::dsp::Oversampling built with the same settings. Both
 * are fed identical random blocks from one seeded generator, and their up- and down-sampled
 * outputs are compared with exact float equality. A clip is applied between the two passes so that
 * the down path sees altered data.
 */
#include "dsp/resampling/HalfBandOversampler.h"

#include <gtest/gtest.h>

// Against JUCE's own oversampler with the same settings, for every factor and quality, with and
// without integer latency, mono and stereo, blocks of changing length and a non-linear step at
// the high rate: the same latency, and the same samples up and down to the last bit.
TEST (HalfBandOversampler, MatchesJuceOversamplingBitForBit)
{
    using Reference = juce::dsp::Oversampling<float>;
    // Passed to initProcessing as the largest block either will receive. Every drawn length stays
    // at or below it.
    constexpr size_t maxBlock = 96;

    // The factor is a power of two, so 0 to 5 covers 1x to 32x.
    for (size_t factor = 0; factor <= 5; ++factor)
        for (bool maximumQuality : { false, true })
            for (bool integerLatency : { false, true })
                for (size_t channels : { (size_t) 1, (size_t) 2 })
                {
                    SCOPED_TRACE ("factor " + std::to_string (factor) + (maximumQuality ? ", maximum quality" : "")
                                  + (integerLatency ? ", integer latency" : "") + ", channels " + std::to_string (channels));

                    // The reference is given the equiripple half-band FIR explicitly. The tested
                    // class takes no filter-type argument.
                    Reference reference (channels, factor, Reference::filterHalfBandFIREquiripple, maximumQuality, integerLatency);
                    HalfBandOversampler oversampler (channels, factor, maximumQuality, integerLatency);
                    reference.initProcessing (maxBlock);
                    oversampler.initProcessing (maxBlock);

                    // ASSERT ends the whole test on a mismatch, because the sample comparisons
                    // would mean nothing with different latencies.
                    ASSERT_EQ (oversampler.getLatencyInSamples(), reference.getLatencyInSamples());
                    ASSERT_EQ (oversampler.getOversamplingFactor(), reference.getOversamplingFactor());

                    // The seed is reset for each configuration, so every configuration sees the
                    // same sequence of lengths and samples.
                    juce::Random random (42);
                    juce::AudioBuffer<float> expected ((int) channels, (int) maxBlock), actual ((int) channels, (int) maxBlock);

                    // Twelve blocks carry filter state across block boundaries of changing size.
                    for (int block = 0; block < 12; ++block)
                    {
                        // Block 3 is always full size. The others are drawn from 1 to 96, because
                        // the upper end of the range is exclusive.
                        const auto length = block == 3 ? maxBlock : (size_t) random.nextInt ({ 1, (int) maxBlock + 1 });

                        for (int ch = 0; ch < (int) channels; ++ch)
                            for (int i = 0; i < (int) length; ++i)
                                expected.setSample (ch, i, 1.5f * (random.nextFloat() - 0.5f));

                        // Separate buffers are needed because down-sampling writes into each block
                        // in place.
                        actual.makeCopyOf (expected);
                        auto expectedBlock = juce::dsp::AudioBlock<float> (expected).getSubBlock (0, length);
                        auto actualBlock = juce::dsp::AudioBlock<float> (actual).getSubBlock (0, length);

                        auto upExpected = reference.processSamplesUp (expectedBlock);
                        auto upActual = oversampler.processSamplesUp (actualBlock);
                        ASSERT_EQ (upActual.getNumSamples(), upExpected.getNumSamples());

                        for (size_t ch = 0; ch < channels; ++ch)
                            for (size_t i = 0; i < upExpected.getNumSamples(); ++i)
                            {
                                ASSERT_EQ (upActual.getSample ((int) ch, (int) i), upExpected.getSample ((int) ch, (int) i))
                                    << "up, block " << block << ", channel " << ch << ", sample " << i;

                                // A clipper at the high rate, as the limiter's stages have.
                                for (auto* up : { &upExpected, &upActual })
                                    up->setSample ((int) ch, (int) i, juce::jlimit (-0.5f, 0.5f, up->getSample ((int) ch, (int) i)));
                            }

                        // Both calls write back into expected and actual through the sub-blocks.
                        reference.processSamplesDown (expectedBlock);
                        oversampler.processSamplesDown (actualBlock);

                        // Only the first `length` samples are compared, since later ones hold data
                        // from earlier blocks.
                        for (int ch = 0; ch < (int) channels; ++ch)
                            for (int i = 0; i < (int) length; ++i)
                                ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i))
                                    << "down, block " << block << ", channel " << ch << ", sample " << i;
                    }
                }
}
