#include "dsp/BlockDelayLine.h"

#include <gtest/gtest.h>

namespace
{
    using Reference = juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::Linear>;
    constexpr int maxDelay = 300, maxBlock = 64;

    juce::AudioBuffer<float> noise (int numSamples, juce::int64 seed)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        juce::Random random (seed);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

        return buffer;
    }

    /** JUCE's line, sample by sample: push, then pop at the delay. */
    void runReference (Reference& line, juce::AudioBuffer<float>& audio, int start, int length, float delay)
    {
        line.setDelay (juce::jlimit (0.0f, (float) maxDelay, delay));

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = start; i < start + length; ++i)
            {
                line.pushSample (ch, audio.getSample (ch, i));
                audio.setSample (ch, i, line.popSample (ch));
            }
    }
}

// Whole-sample delays that change between blocks (back into history, beyond the maximum, to
// zero) and blocks longer than prepared give exactly what JUCE's per-sample line gives.
TEST (BlockDelayLine, WholeSampleDelaysMatchTheSampleBySampleLine)
{
    struct Step { int length; int delay; };
    const Step steps[] { { 64, 10 }, { 17, 10 }, { 64, 250 }, { 1, 3 }, { 200, 3 }, { 64, 0 },
                         { 33, 299 }, { 64, 900 }, { 64, 64 }, { 5, 63 }, { 300, 1 } };

    int total = 0;
    for (const auto& step : steps)
        total += step.length;

    auto expected = noise (total, 7);
    auto actual = expected;

    Reference reference (maxDelay);
    reference.prepare ({ 48000.0, (juce::uint32) maxBlock, 2 });
    BlockDelayLine line (maxDelay);
    line.prepare (2, maxBlock);

    int start = 0;
    for (const auto& step : steps)
    {
        runReference (reference, expected, start, step.length, (float) step.delay);
        line.process (juce::dsp::AudioBlock<float> (actual).getSubBlock ((size_t) start, (size_t) step.length), step.delay);
        start += step.length;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

// A glide through fractional delays, sample by sample, interpolates exactly as JUCE's linear
// line does, and a block delay afterwards reads the same history.
TEST (BlockDelayLine, GlidingDelaysInterpolateLikeJuceAndKeepTheHistory)
{
    auto expected = noise (600, 11);
    auto actual = expected;

    Reference reference (maxDelay);
    reference.prepare ({ 48000.0, (juce::uint32) maxBlock, 2 });
    BlockDelayLine line (maxDelay);
    line.prepare (2, maxBlock);

    runReference (reference, expected, 0, 100, 40.0f);
    line.process (juce::dsp::AudioBlock<float> (actual).getSubBlock (0, 100), 40.0f);

    auto delay = 40.0f;
    for (int i = 100; i < 400; ++i)
    {
        delay += 0.37f;
        reference.setDelay (delay);

        for (int ch = 0; ch < 2; ++ch)
        {
            reference.pushSample (ch, expected.getSample (ch, i));
            expected.setSample (ch, i, reference.popSample (ch));
            actual.setSample (ch, i, line.processSample (ch, actual.getSample (ch, i), delay));
        }
    }

    runReference (reference, expected, 400, 200, 151.0f);
    line.process (juce::dsp::AudioBlock<float> (actual).getSubBlock (400, 200), 151.0f);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 600; ++i)
            ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
}

// A second read of the same stream at another delay gives what a second line fed the same
// samples gives, with both delays changing between blocks, beyond the maximum and over blocks
// longer than prepared.
TEST (BlockDelayLine, ASecondDelayedCopyMatchesASecondLine)
{
    struct Step { int length; int delay; int otherDelay; };
    const Step steps[] { { 64, 10, 23 }, { 17, 10, 10 }, { 64, 250, 0 }, { 1, 3, 299 }, { 200, 3, 40 },
                         { 64, 0, 900 }, { 33, 299, 64 }, { 300, 1, 2 } };

    int total = 0;
    for (const auto& step : steps)
        total += step.length;

    const auto input = noise (total, 9);
    auto expected = input, expectedOther = input, actual = input;
    juce::AudioBuffer<float> actualOther (2, total);

    BlockDelayLine first (maxDelay), second (maxDelay), both (maxDelay);
    for (auto* line : { &first, &second, &both })
        line->prepare (2, maxBlock);

    int start = 0;
    for (const auto& step : steps)
    {
        auto part = [&] (juce::AudioBuffer<float>& buffer)
        {
            return juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) start, (size_t) step.length);
        };

        first.process (part (expected), step.delay);
        second.process (part (expectedOther), step.otherDelay);
        both.process (part (actual), step.delay, part (actualOther), step.otherDelay);
        start += step.length;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
        {
            ASSERT_EQ (actual.getSample (ch, i), expected.getSample (ch, i)) << "channel " << ch << ", sample " << i;
            ASSERT_EQ (actualOther.getSample (ch, i), expectedOther.getSample (ch, i)) << "channel " << ch << ", sample " << i;
        }
}

// The largest delayed values, found in the history, are those of the block process would give,
// with the delay changing between blocks and blocks longer than prepared.
TEST (BlockDelayLine, LargestDelayedValuesMatchTheDelayedBlock)
{
    struct Step { int length; int delay; };
    const Step steps[] { { 64, 10 }, { 17, 40 }, { 200, 250 }, { 1, 0 }, { 64, 900 }, { 300, 3 } };

    int total = 0;
    for (const auto& step : steps)
        total += step.length;

    auto delayed = noise (total, 13);
    auto input = delayed;

    BlockDelayLine reference (maxDelay), line (maxDelay);
    reference.prepare (2, maxBlock);
    line.prepare (2, maxBlock);

    int start = 0;
    for (const auto& step : steps)
    {
        const auto part = juce::dsp::AudioBlock<float> (delayed).getSubBlock ((size_t) start, (size_t) step.length);
        reference.process (part, step.delay);

        float largest[2] {};
        line.findLargestDelayed (juce::dsp::AudioBlock<float> (input).getSubBlock ((size_t) start, (size_t) step.length),
                                 step.delay, largest);

        for (size_t ch = 0; ch < 2; ++ch)
            EXPECT_EQ (largest[ch], juce::FloatVectorOperations::findMaximum (part.getChannelPointer (ch), step.length))
                << "channel " << ch << ", block at " << start;

        start += step.length;
    }
}
