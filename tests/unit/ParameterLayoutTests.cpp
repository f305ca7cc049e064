/*
 * Checks the parameters a CorvaneAudioProcessor shows its host against a fixed table, row by row
 * in host order: ids, names, ranges, steps, choice lists and defaults. Further tests cover the
 * CPU-dependent oversampling default and the text each parameter shows and parses. They also
 * follow a non-finite host value as it falls back to the default through state, controls, saved
 * chunk and audio. The rest cover the id lists kept for presets and modification tracking, and
 * which parameter is the host's bypass.
 */
#include "ProcessorTestHost.h"
#include "TestEnvironment.h"
#include "processor/CorvaneAudioProcessor.h"

namespace
{
    // A table row. The interval is compared only for float parameters and choices only for choice
    // parameters; a negative defaultValue skips the default check.
    struct ParameterRow
    {
        const char* id;
        const char* name;
        float minimum, maximum, interval, defaultValue;
        juce::StringArray choices;
    };

    // The host's view of every parameter, in host order.
    const std::vector<ParameterRow> expectedParameters {
        { "threshold",       "Input Gain (dB)",  0.0f,   18.0f,  0.0f,  0.0f, {} },
        { "release",         "Release",          0.0f,   10.0f,  0.01f, 2.0f, {} },
        { "modeChoice",      "Mode",             0.0f,   5.0f,   1.0f,  2.0f, { "Clean", "Open", "Vivid", "Vibrant", "Hot", "Striking" } },
        { "balance",         "Balance",          0.0f,   10.0f,  0.01f, 0.0f, {} },
        { "balanceBypassed", "Balance Bypass",   0.0f,   1.0f,   1.0f,  0.0f, {} },
        { "softSat",         "Soft Saturation",  0.0f,   10.0f,  0.01f, 0.0f, {} },
        { "softSatBypassed", "Soft Sat Bypass",  0.0f,   1.0f,   1.0f,  0.0f, {} },
        { "softSatMode",     "Soft Sat Type",    0.0f,   2.0f,   1.0f,  0.0f, { "Type A", "Type B", "Type C" } },
        { "weight",          "Weight",           0.0f,   10.0f,  0.01f, 0.0f, {} },
        { "weightBypassed",  "Weight Bypass",    0.0f,   1.0f,   1.0f,  0.0f, {} },
        { "width",           "Width",            0.0f,   10.0f,  0.01f, 0.0f, {} },
        { "widthBypassed",   "Width Bypass",     0.0f,   1.0f,   1.0f,  0.0f, {} },
        { "output",          "Output Gain (dB)", -18.0f, 0.0f,   0.01f, 0.0f, {} },
        { "globalBypassed",  "Global Bypass",    0.0f,   1.0f,   1.0f,  0.0f, {} },
        { "stereoLink",      "Stereo Link",      0.0f,   100.0f, 0.01f, 0.0f, {} },
        { "truePeakAware",   "True Peak Aware",  0.0f,   1.0f,   1.0f,  0.0f, {} },
        { "matchGainButton", "Match Gain",       0.0f,   1.0f,   1.0f,  0.0f, {} },
        { "ditherMode",      "Dither",           0.0f,   3.0f,   1.0f,  0.0f, { "Off", "Neutral", "Hyped", "Quiet" } },
        { "oversampling",    "Oversampling",     0.0f,   5.0f,   1.0f,  -1.0f, { "OFF", "2x", "4x", "8x", "16x", "32x" } },
        { "oneToOneButton",  "1:1",              0.0f,   1.0f,   1.0f,  0.0f, {} },
    };
}

class ParameterLayoutTest : public MessageLoopTest
{
protected:
    CorvaneAudioProcessor processor;
};

// Table position must match position in getParameters(). The bypass test expects globalBypassed at
// 13, and the override test expects stereoLink at 14 and matchGainButton at 16.
TEST_F (ParameterLayoutTest, HostSeesTwentyParametersInTableOrder)
{
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), (int) expectedParameters.size());

    for (size_t i = 0; i < expectedParameters.size(); ++i)
    {
        const auto& row = expectedParameters[i];
        SCOPED_TRACE (row.id);

        // A failed cast means the parameter is not a ranged one; the ASSERT ends the test before
        // the null pointer is used.
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterID(), row.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        // With a limit of 100, getName returns the full name as written in the table.
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_EQ (parameter->getLabel(), "");
        EXPECT_TRUE (parameter->isAutomatable());

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, row.minimum);
        EXPECT_FLOAT_EQ (range.end, row.maximum);
        // A skew of 1 keeps the normalised mapping linear between start and end.
        EXPECT_FLOAT_EQ (range.skew, 1.0f);

        // Choice is tried first, then float. Anything else must be a bool, and the table's
        // interval and choices for it go unchecked.
        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        {
            EXPECT_EQ (choice->choices, row.choices);
        }
        else if (dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr)
        {
            EXPECT_FLOAT_EQ (range.interval, row.interval);
        }
        else
        {
            EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr);
        }

        // Only oversampling has -1, because its default depends on the CPU;
        // OversamplingDefaultFollowsCpu checks it.
        if (row.defaultValue >= 0.0f)
        {
            // getDefaultValue is normalised to 0..1, so it is mapped back to the plain value
            // before comparing. For Mode, plain 2 is Vivid.
            EXPECT_FLOAT_EQ (range.convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);
        }
    }
}

TEST_F (ParameterLayoutTest, OversamplingDefaultFollowsCpu)
{
    struct Case { bool avx2; int cores; int expected; };
    // The cases give index 2 (4x) for AVX2 with 6 or 32 cores. They give index 1 (2x) for AVX2
    // with 5 cores, for no AVX2 with 16 cores, and for no AVX2 with 0 cores.
    for (auto c : { Case { true, 6, 2 }, Case { true, 5, 1 }, Case { false, 16, 1 }, Case { true, 32, 2 }, Case { false, 0, 1 } })
        EXPECT_EQ (CorvaneAudioProcessor::defaultOversamplingIndex (c.avx2, c.cores), c.expected)
            << "avx2 " << c.avx2 << " cores " << c.cores;

    // The overload without arguments takes whatever this machine reports, and the parameter's
    // default must equal it, so the check holds on any CPU.
    auto* oversampling = processor.apvts.getParameter ("oversampling");
    EXPECT_FLOAT_EQ (oversampling->convertFrom0to1 (oversampling->getDefaultValue()),
                     (float) CorvaneAudioProcessor::defaultOversamplingIndex());
}

TEST_F (ParameterLayoutTest, ValueTextsIgnoreTheHostsLengthLimit)
{
    auto* threshold = processor.apvts.getParameter ("threshold");
    // getText's second argument is a length limit, here 3 and 0, yet the full text with two
    // decimals and the dB unit comes back.
    EXPECT_EQ (threshold->getText (threshold->convertTo0to1 (18.0f), 3), "18.00 dB");
    EXPECT_EQ (threshold->getText (threshold->convertTo0to1 (12.5f), 0), "12.50 dB");
    EXPECT_EQ (threshold->getText (0.0f, 100), "0.00 dB");

    auto* weight = processor.apvts.getParameter ("weight");
    // Weight steps by 0.01, so 3.337 snaps to 3.34 on its way through the normalised range.
    const auto snapped = weight->convertFrom0to1 (weight->convertTo0to1 (3.337f));
    EXPECT_NEAR (snapped, 3.34f, 1.0e-5f);
    // Weight's text carries one decimal, so 3.34 shows as 3.3, while getValueForText still reads
    // all of 4.25.
    EXPECT_EQ (weight->getText (weight->convertTo0to1 (snapped), 1), "3.3");
    EXPECT_EQ (weight->getText (weight->convertTo0to1 (2.5f), 0), "2.5");
    EXPECT_NEAR (weight->getValueForText ("4.25"), weight->convertTo0to1 (4.25f), 1.0e-6f);

    auto* release = processor.apvts.getParameter ("release");
    // Release shows two decimals and no unit, again past a generous limit.
    EXPECT_EQ (release->getText (release->convertTo0to1 (2.0f), 100), "2.00");

    auto* oversampling = processor.apvts.getParameter ("oversampling");
    EXPECT_EQ (oversampling->getText (0.0f, 100), "OFF");
}

// Only float parameters are checked. Each bad text must give exactly the value "0" gives, not
// merely a finite one. "1e999" overflows even a double, and "3e4294967296" has an exponent that
// does not fit in 32 bits.
TEST_F (ParameterLayoutTest, HostTextThatIsNoFiniteNumberReadsAsZero)
{
    // As typed values do: the leading number, and 0 for anything that is no finite number.
    for (auto* id : ParameterIDs::all)
    {
        auto* parameter = processor.apvts.getParameter (id);

        if (dynamic_cast<juce::AudioParameterFloat*> (parameter) == nullptr)
            continue;

        const auto zero = parameter->getValueForText ("0");
        EXPECT_TRUE (std::isfinite (zero)) << id;

        for (auto* text : { "nan", "NaN", "-nan", "inf", "-inf", "1e999", "-1e999", "3e4294967296", "", "dB" })
            EXPECT_EQ (parameter->getValueForText (text), zero) << id << " '" << text << "'";

        // A leading number followed by a unit still parses: "7.5 dB" gives the value for 7.5.
        EXPECT_EQ (parameter->getValueForText ("7.5 dB"), parameter->convertTo0to1 (7.5f)) << id;
    }
}

TEST_F (ParameterLayoutTest, ANonFiniteValueFromTheHostNeverReachesTheAudioOrAControl)
{
    // Every parameter away from its default and bound to a control, as the editor binds them.
    std::vector<std::unique_ptr<juce::Slider>> sliders;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> attachments;

    for (auto* id : ParameterIDs::all)
    {
        auto* parameter = processor.apvts.getParameter (id);
        // Each parameter goes to the far side of its normalised default: 0.75 if the default is
        // below 0.5, else 0.25. That makes a fallback to the default a visible change in both the
        // state and the slider.
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.75f : 0.25f);
        sliders.push_back (std::make_unique<juce::Slider>());
        attachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.apvts, id, *sliders.back()));
    }

    // What a host's automation or setValue may hand over: the parameter falls back to its default.
    for (size_t i = 0; i < std::size (ParameterIDs::all); ++i)
    {
        const auto* id = ParameterIDs::all[i];
        auto* parameter = processor.apvts.getParameter (id);
        // NaN enters through the host path. Afterwards the raw state, the bound slider and the
        // shown text must all hold the default.
        parameter->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

        const auto defaultValue = parameter->convertFrom0to1 (parameter->getDefaultValue());
        EXPECT_EQ (processor.apvts.getRawParameterValue (id)->load(), defaultValue) << id;
        EXPECT_EQ (sliders[i]->getValue(), (double) defaultValue) << id;
        EXPECT_FALSE (parameter->getCurrentValueAsText().containsIgnoreCase ("nan")) << id;
    }

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    // The saved state is searched as text, so a NaN written in any letter case would show.
    EXPECT_FALSE (chunk.toString().containsIgnoreCase ("nan")) << chunk.toString();

    // With soft saturation and every other stage handed NaN, the audio stays finite and audible.
    attachments.clear();
    ProcessorTestHost host (processor);
    host.prepareAndResume (48000.0, 512);
    // Renders 24000 samples of noise in 512-sample blocks. The level check covers only the second
    // half, from sample 12000, where both channels must stay above an RMS of 0.01.
    const auto output = host.render (testing_support::noise (2, 24000, 0.5f), 512);

    for (int ch = 0; ch < 2; ++ch)
    {
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (output.getSample (ch, i))) << ch << " " << i;

        EXPECT_GT (output.getRMSLevel (ch, 12000, 12000), 0.01f) << ch;
    }
}

// The VST3 wrapper hands a host's value to setValue and then tells the listeners (the state);
// the host then reads getValue back.
TEST_F (ParameterLayoutTest, AHostReadsBackTheValueTheStateHolds)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (auto* id : ParameterIDs::all)
    {
        juce::AudioProcessorParameter& parameter = *processor.apvts.getParameter (id);
        // The base-class reference serves setValue and the listener call; the range comes from the
        // ranged parameter.
        const auto& range = processor.apvts.getParameter (id)->getNormalisableRange();

        // Each NaN follows a finite value, so getValue must follow what the state holds rather
        // than keep the previous value or return NaN.
        for (auto value : { 0.75f, nan, 0.25f, 1.0f, nan })
        {
            parameter.setValue (value);
            parameter.sendValueChangedMessageToListeners (value);

            const auto held = processor.apvts.getRawParameterValue (id)->load();
            EXPECT_EQ (parameter.getValue(), range.convertTo0to1 (held)) << id << " given " << value;
        }
    }
}

TEST_F (ParameterLayoutTest, IdListsForPresetsAndModificationTracking)
{
    // Input gain, output gain and the two buttons stay out of presets.
    EXPECT_EQ (ParameterIDs::excludedFromPresets(), juce::StringArray ({ "threshold", "output", "matchGainButton", "oneToOneButton" }));

    const auto& watched = ParameterIDs::watchedForModification();
    // There are 19 ids. limiterDevMode is watched although it is not among the twenty host
    // parameters; globalBypassed and oneToOneButton are not watched.
    EXPECT_EQ (watched.size(), 19);
    EXPECT_FALSE (watched.contains ("globalBypassed"));
    EXPECT_FALSE (watched.contains ("oneToOneButton"));
    EXPECT_TRUE (watched.contains ("limiterDevMode"));
}

TEST_F (ParameterLayoutTest, BypassParameterIsGlobalBypass)
{
    auto* bypass = processor.getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // Index 13 is the globalBypassed row of the host table.
    EXPECT_EQ (bypass->getParameterIndex(), 13);

    bypass->setValueNotifyingHost (1.0f);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("globalBypassed")->load(), 1.0f);
    // The processor's cached pointer is the same atomic the state holds, so it reads what the host
    // writes.
    EXPECT_EQ (processor.globalBypassedValue, processor.apvts.getRawParameterValue ("globalBypassed"));
}
