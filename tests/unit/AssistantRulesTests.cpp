/*
 * Tests the assistant's local rules one by one, with no run and no web service involved. Each test
 * sets the inputs a rule reads, such as the choices, the measured loudness, the gain reduction or
 * the service's amounts. It then calls the rule and reads what the rule wrote into the override
 * table. The host's own parameter values are set only as inputs and are expected to stay as they
 * were. Most tests walk a table of cases, and each case is one boundary or clamp of the rule.
 */
#include "ProcessorTestHelpers.h"
#include "TestEnvironment.h"

using testing_support::overrideValue;
using testing_support::setHostValue;

/** The local rules on a processor whose override table is on, with no run in progress. */
class AssistantRulesTest : public MessageLoopTest
{
protected:
    // Every rule writes through the override table, so the table is captured before any test runs;
    // without it there would be nowhere for the suggestions to land apart from the host's values.
    AssistantRulesTest() { assistant.captureOverrides(); }

    CorvaneAudioProcessor processor;
    AssistantLumora& assistant = processor.assistant;
};

TEST_F (AssistantRulesTest, FirstGainPassAimsAtTheTargetWithinTheInputRange)
{
    // The cases give the target in loudness units: loudness 2 at output 0 aims at -8.5, so -20
    // measured gives 11.5 and -6 gives -2.5, clamped to 0; at output -1 the target drops by 1.
    struct Case { int loudness; float output; float measured; float expected; };
    // The cases also pin the clamp: -40 measured at loudness 3 would need more than 18 and is held
    // at 18, and the never-measured -300 lands there too.
    const Case cases[] = {
        { 2, 0.0f, -20.0f, 11.5f },
        { 2, 0.0f, -6.0f, 0.0f },
        { 3, 0.0f, -40.0f, 18.0f },
        { 0, -1.0f, -20.0f, 7.0f },
        { -1, 0.0f, -15.0f, 6.0f },
        { 1, 0.0f, -300.0f, 18.0f },   // never measured
    };

    for (const auto& c : cases)
    {
        assistant.loudnessChoice = c.loudness;
        setHostValue (processor, "output", c.output);
        assistant.measuredLoudness = c.measured;
        assistant.applyGainSuggestion();
        EXPECT_NEAR (overrideValue (assistant, "threshold"), c.expected, 1.0e-4f) << c.loudness << " " << c.measured;
    }

    // The first pass writes only the override; the host's threshold keeps the value it had.
    EXPECT_FLOAT_EQ (testing_support::hostValue (processor, "threshold"), 0.0f);
}

TEST_F (AssistantRulesTest, SecondGainPassCorrectsOnlySmallMisses)
{
    struct Case { float current; float measured; float expected; };
    // With loudness 2 and output -1 the target is -9.5, and the miss is measured minus target:
    // -10.5 misses by -1 and raises the gain by 1, while -6.5 misses by +3 and lowers it by 3.
    const Case cases[] = {
        { 11.5f, -10.5f, 12.5f },    // 1 LU short
        { 11.5f, -8.5f, 10.5f },     // 1 LU over
        { 11.5f, -13.5f, 11.5f },    // 4 LU off: left alone
        { 11.5f, -6.5f, 8.5f },      // exactly 3 LU: applied
        { 17.5f, -11.0f, 18.0f },    // clamped
        { 11.5f, -300.0f, 11.5f },   // never measured
    };

    // Held for every case, so each case differs only in the current gain and the second
    // measurement.
    assistant.loudnessChoice = 2;
    setHostValue (processor, "output", -1.0f);

    for (const auto& c : cases)
    {
        // Each case first puts its own current gain in the table, because the second pass corrects
        // that value rather than recomputing it from scratch.
        assistant.setOverrideValue ("threshold", c.current);
        assistant.measuredLoudness = c.measured;
        assistant.applySecondGainPass();
        EXPECT_NEAR (overrideValue (assistant, "threshold"), c.expected, 1.0e-4f) << c.current << " " << c.measured;
    }
}

TEST_F (AssistantRulesTest, ReleaseFollowsTheGainReductionAboveItsFloor)
{
    // Release is half the gain reduction, with 0.3 as the floor and 10 as the ceiling: 4 dB gives
    // 2, and 30 dB would give 15 but is held at 10.
    const std::pair<float, float> cases[] = { { 0.0f, 0.3f }, { 4.0f, 2.0f }, { 30.0f, 10.0f } };

    for (auto [gainReduction, release] : cases)
    {
        assistant.maxGainReduction = gainReduction;
        assistant.applyReleaseSuggestion();
        EXPECT_NEAR (overrideValue (assistant, "release"), release, 1.0e-5f) << gainReduction;
    }
}

TEST_F (AssistantRulesTest, ModeTableColumnsSplitAtTwoAndFourDecibels)
{
    struct Case { int tonal; int loudness; float gainReduction; int mode; };
    // A reduction of exactly 4 dB stays in the lower column and 4.01 moves up; 2 dB likewise stays
    // below 2.5. A NaN reduction still yields a mode from the table.
    const Case cases[] = {
        { 1, 2, 4.0f, 4 },
        { 1, 2, 4.01f, 3 },
        { 0, 0, 1.0f, 1 },
        { 0, 1, 2.0f, 3 },
        { 0, 1, 2.5f, 2 },
        { 0, 3, 5.0f, 2 },
        { 1, 0, 9.0f, 0 },
        { 1, -1, 3.0f, 5 },
        { 1, 1, std::numeric_limits<float>::quiet_NaN(), 4 },
    };

    for (const auto& c : cases)
    {
        assistant.tonalChoice = c.tonal;
        assistant.loudnessChoice = c.loudness;
        assistant.maxGainReduction = c.gainReduction;
        assistant.applyModeSuggestion();
        EXPECT_EQ (overrideValue (assistant, "modeChoice"), (float) c.mode) << c.tonal << " " << c.loudness << " " << c.gainReduction;
    }
}

TEST_F (AssistantRulesTest, BalanceIsCappedByTonality)
{
    struct Case { int tonal; float amount; float expected; };
    // Tonal choice 1 caps the balance at 5 and tonal choice 0 caps it at 7.5; the capped value is
    // also written back into the service's amounts.
    const Case cases[] = { { 0, 6.0f, 6.0f }, { 1, 6.0f, 5.0f }, { 0, 9.0f, 7.5f } };

    for (const auto& c : cases)
    {
        assistant.tonalChoice = c.tonal;
        assistant.serverAmounts.balanceAmount = c.amount;
        assistant.applyBalanceSuggestion();
        EXPECT_FLOAT_EQ (overrideValue (assistant, "balance"), c.expected);
        EXPECT_FLOAT_EQ (assistant.serverAmounts.balanceAmount, c.expected);
    }
}

TEST_F (AssistantRulesTest, RequestValuesCompareTheMediansWithTheReferences)
{
    // Rows are readings and columns are bands; only the fourth band's column is filled, so every
    // other band reads zeros.
    juce::dsp::Matrix<float> readings (6, 6);
    const float band4[] = { 0.1f, 0.5f, 0.2f, 0.4f, 0.3f, 0.9f };

    for (size_t row = 0; row < 6; ++row)
        readings (row, 3) = band4[row];

    // Bands are numbered from 1, so band 4 reads column 3. Six readings sort to 0.1 … 0.9, and the
    // median is the mean of the middle two, (0.3 + 0.4) / 2 = 0.35.
    EXPECT_FLOAT_EQ (AssistantLumora::medianOfBand (readings, 4), 0.35f);
    EXPECT_FLOAT_EQ (AssistantLumora::medianOfBand (readings, 1), 0.0f);

    // The medians are set directly rather than measured, so the request values can be checked
    // against known references.
    assistant.bandMedians = { 0.002f, 0.2f, 0.3f, 0.3f, 0.158f, 0.0f };
    assistant.midLoudness = -14.0f;
    assistant.sideLoudness = -20.0f;
    assistant.computeWidthDifferences();
    assistant.computeBalanceDifferences();
    assistant.computeWeightDifferences();
    assistant.computeSoftSatMeasures();

    const auto& v = assistant.requestValues;
    EXPECT_FLOAT_EQ (v[0], 7.5f);
    // Mid at -14 and side at -20 give a difference of 6.
    EXPECT_FLOAT_EQ (v[1], 6.0f);
    EXPECT_NEAR (v[2], 1.0f, 1.0e-5f);     // 0.002 against 0.001
    EXPECT_NEAR (v[5], 0.25f, 1.0e-5f);    // 0.3 against 0.24
    EXPECT_NEAR (v[6], 0.0f, 1.0e-6f);
    // A band median of zero against a nonzero reference gives the full relative difference of 1.
    EXPECT_NEAR (v[7], 1.0f, 1.0e-6f);     // nothing against 0.026
    EXPECT_FLOAT_EQ (v[8], 0.0f);
    // These difference values count only a shortfall below the reference; a median above it gives
    // 0.
    EXPECT_NEAR (v[9], 0.05f, 1.0e-6f);    // 0.2 short of 0.25
    EXPECT_FLOAT_EQ (v[10], 0.0f);         // 0.3 above 0.21
    EXPECT_NEAR (v[13], 0.001f, 1.0e-7f);
    // v[15] and v[19] echo the second and sixth band medians unchanged.
    EXPECT_FLOAT_EQ (v[15], 0.2f);
    EXPECT_FLOAT_EQ (v[19], 0.0f);
}

TEST_F (AssistantRulesTest, AnswersKeepOnlyFiniteAmountsOfJsonObjects)
{
    using Amounts = AssistantLumora::ServerAmounts;
    // Amounts other than zero, so a case that keeps them can be told apart from one that resets
    // them.
    const Amounts previous { 9.0f, 9.0f, 9.0f, 9.0f, 9.0f };

    struct Case { const char* answer; Amounts expected; };
    // An answer that is not a JSON object leaves every amount as it was. An object resets each
    // missing amount to 0. Numbers written as text are read, true counts as 1 and unreadable text
    // as 0. A value that is not finite as a float, such as nan, inf or 1e300, keeps the previous
    // amount. Negative and large values are kept as they are here.
    const Case cases[] = {
        { R"({"widthAmount": 2})", { 2.0f, 0.0f, 0.0f, 0.0f, 0.0f } },
        { "<html>busy</html>", previous },
        { R"([1, 2, 3])", previous },
        { "", previous },
        { R"({"widthAmount": "1.5", "balanceAmount": true, "weightAmount": "x", "softSatAmount": 3, "softSatModeValue": 1.6})",
          { 1.5f, 1.0f, 0.0f, 3.0f, 1.6f } },
        { R"({"widthAmount": "nan", "balanceAmount": "inf", "weightAmount": 1e300, "softSatAmount": -4, "softSatModeValue": 7})",
          { 9.0f, 9.0f, 9.0f, -4.0f, 7.0f } },
    };

    for (const auto& c : cases)
    {
        assistant.serverAmounts = previous;
        assistant.parseServerResponse (c.answer);

        const auto& a = assistant.serverAmounts;
        EXPECT_FLOAT_EQ (a.widthAmount, c.expected.widthAmount) << c.answer;
        EXPECT_FLOAT_EQ (a.balanceAmount, c.expected.balanceAmount) << c.answer;
        EXPECT_FLOAT_EQ (a.weightAmount, c.expected.weightAmount) << c.answer;
        EXPECT_FLOAT_EQ (a.softSatAmount, c.expected.softSatAmount) << c.answer;
        EXPECT_FLOAT_EQ (a.softSatModeValue, c.expected.softSatModeValue) << c.answer;
    }
}

TEST_F (AssistantRulesTest, AmountsReachTheTableWithinTheirParametersRanges)
{
    assistant.tonalChoice = 0;
    // The amounts are deliberately out of range: balance -3, soft saturation 14 and mode 7.
    assistant.serverAmounts = { 0.0f, -3.0f, 0.0f, 14.0f, 7.0f };
    assistant.applyBalanceSuggestion();
    assistant.applySoftSatSuggestion();

    // Clamping to each parameter's range happens when the suggestion is applied: balance -3
    // becomes 0, soft saturation 14 becomes 10, and mode 7 becomes 2.
    EXPECT_FLOAT_EQ (overrideValue (assistant, "balance"), 0.0f);
    EXPECT_FLOAT_EQ (overrideValue (assistant, "softSat"), 10.0f);
    EXPECT_FLOAT_EQ (overrideValue (assistant, "softSatMode"), 2.0f);

    // The mode value is rounded to the nearest choice, so 1.6 gives 2 and 0.4 gives 0.
    assistant.serverAmounts.softSatModeValue = 1.6f;
    assistant.applySoftSatSuggestion();
    EXPECT_FLOAT_EQ (overrideValue (assistant, "softSatMode"), 2.0f);
    assistant.serverAmounts.softSatModeValue = 0.4f;
    assistant.applySoftSatSuggestion();
    EXPECT_FLOAT_EQ (overrideValue (assistant, "softSatMode"), 0.0f);
}
