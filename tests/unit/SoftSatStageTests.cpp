#include "dsp/SoftSatStage.h"

#include <gtest/gtest.h>

TEST (SoftSatStage, CurvePoints)
{
    struct Case { int mode; double x, expected; };

    const Case cases[] = {
        // Power/logistic blend reaches just under 1, then folds back.
        { 0, 0.0, 0.0 }, { 0, 1.0, 0.9964 }, { 0, 1.5, 0.4733 }, { 0, 2.0, -0.1695 }, { 0, -1.0, -0.9964 }, { 0, -2.0, 0.1695 },
        // Tanh knee: slope 2 up to 0.25, then toward 1.
        { 1, 0.1, 0.2 }, { 1, 0.25, 0.5 }, { 1, 1.0, 0.99753 }, { 1, -0.1, -0.2 }, { 1, -0.25, -0.5 }, { 1, -1.0, -0.99753 },
        // Arctangent blend peaks near 0.6, dips at 1, rises again.
        { 2, 0.6, 0.9976 }, { 2, 1.0, 0.8946 }, { 2, -0.6, -0.9976 }, { 2, 4.0, 0.9682 },
        // Log blend is not bounded.
        { 4, 0.33, 0.7598 }, { 4, 1.0, 0.9985 }, { 4, 2.0, 1.4650 }, { 4, -2.0, -1.4650 },
        // Ceiling: identity to 0.95, then toward 1.
        { 5, 0.5, 0.5 }, { 5, 0.95, 0.95 }, { 5, 1.0, 0.98808 }, { 5, -1.0, -0.98808 }, { 5, 3.0, 1.0 },
        // Mode 3 and anything unknown clip hard.
        { 3, 1.5, 1.0 }, { 3, -2.0, -1.0 }, { 3, 0.3, 0.3 }, { -1, 1.5, 1.0 }, { 6, -2.0, -1.0 }, { 6, 1.5, 1.0 }, { 99, 0.7, 0.7 },
    };

    SoftSatStage stage;

    for (const auto& test : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << test.mode << " x " << test.x);
        stage.setMode (test.mode);
        EXPECT_NEAR (stage.shape (test.x), test.expected, 1.0e-4);
    }
}

TEST (SoftSatStage, TanhKneeIsSmoothAtItsJoin)
{
    const double h = 1.0e-7;
    const auto slopeAbove = (SoftSatStage::tanhKneeCurve (0.25 + h) - SoftSatStage::tanhKneeCurve (0.25)) / h;
    EXPECT_NEAR (slopeAbove, 2.0, 1.0e-5);
}

TEST (SoftSatStage, ProcessMixesTheCurveWithTheInputByAmount)
{
    struct Case { int mode; float amount, input, expected; };

    const Case cases[] = {
        { 1, 0.0f, 1.0f, 1.0f },                                          // amount 0: untouched
        { 1, 1.0f, 1.0f, 0.99753f },                                      // amount 1: pure curve
        { 1, 0.25f, 1.0f, 0.25f * 0.99753f + 0.75f },
        { 6, 1.0f, 1.5f, 1.0f }, { 6, 1.0f, -2.0f, -1.0f },               // the final clip
        { 2, 0.2525f, 0.6f, 0.2525f * 0.9976f + 0.7475f * 0.6f },          // the module's largest amount
    };

    for (const auto& test : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << test.mode << " amount " << test.amount);
        SoftSatStage stage;
        stage.setMode (test.mode);

        juce::AudioBuffer<float> buffer (2, 3);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 3; ++i)
                buffer.setSample (c, i, test.input);

        juce::dsp::AudioBlock<float> block (buffer);
        stage.process (block, test.amount);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR (buffer.getSample (c, i), test.expected, 1.0e-4f);
    }
}

TEST (SoftSatStage, StartsInModeTwo)
{
    SoftSatStage stage;
    EXPECT_EQ (stage.getMode(), 2);
}

TEST (SoftSatStage, BlockMixMatchesTheScalarCurveToTheLastBit)
{
    // The block path evaluates the default curve on vectors, with its own exp; against the scalar
    // curve with the library's exp it may differ at most in the float's last bit, and rarely.
    constexpr int count = 1 << 21;
    juce::AudioBuffer<float> buffer (1, count + 5);
    auto* samples = buffer.getWritePointer (0);

    for (int i = 0; i < count; ++i)
        samples[i] = -4.0f + 8.0f * (float) i / (float) count;

    const float specials[] = { 0.0f, -0.0f, 1.0e-30f, -1.0e-38f, 1.0e6f };
    std::copy (std::begin (specials), std::end (specials), samples + count);

    juce::AudioBuffer<float> input;
    input.makeCopyOf (buffer);

    SoftSatStage stage;
    stage.setMode (0);
    const auto amount = 0.2525f;
    juce::dsp::AudioBlock<float> block (buffer);
    stage.process (block, amount);

    int lastBitDifferences = 0;

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto x = input.getSample (0, i);
        const auto expected = (float) stage.shape (x) * amount + x * (1.0f - amount);
        const auto actual = samples[i];

        if (actual != expected)
        {
            ++lastBitDifferences;
            ASSERT_EQ (std::abs (actual - expected), std::abs (std::nextafter (expected, 2.0f * expected) - expected)) << x;
        }
    }

    EXPECT_LE (lastBitDifferences, count / 100000) << "of " << count;
    std::cout << "last-bit differences: " << lastBitDifferences << " of " << buffer.getNumSamples() << std::endl;
}
