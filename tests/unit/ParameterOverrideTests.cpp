/*
 * Exercises the override table of AssistantLumora, whose values shadow parameters read through
 * readOverridable. captureOverrides switches the table on, and setOverrideValue then stores values
 * fitted to each parameter's range and step. commitOverrides writes the entries that differ to the
 * processor and switches the table off. Values read straight from the raw atomics are never
 * shadowed.
 */
#include "ProcessorTestHelpers.h"
#include "TestEnvironment.h"

class ParameterOverrideTest : public MessageLoopTest
{
protected:
    CorvaneAudioProcessor processor;
    AssistantLumora& assistant = processor.assistant;

    std::atomic<float>* raw (const char* id) { return processor.apvts.getRawParameterValue (id); }

    float read (const char* id) { return assistant.readOverridable (raw (id)); }

    void setHost (const char* id, float plain) { testing_support::setHostValue (processor, id, plain); }

    float overrideOf (const char* id) { return testing_support::overrideValue (assistant, id); }
};

TEST_F (ParameterOverrideTest, TableShadowsReadsOnlyWhileOn)
{
    assistant.setOverrideValue ("threshold", 5.0f);
    // The table is still off before captureOverrides, so the value stored just above does not
    // shadow the read.
    EXPECT_FLOAT_EQ (read ("threshold"), 0.0f);

    assistant.captureOverrides();
    assistant.setOverrideValue ("threshold", 5.0f);
    EXPECT_FLOAT_EQ (read ("threshold"), 5.0f);
    EXPECT_FLOAT_EQ (raw ("threshold")->load(), 0.0f);

    // Values read without the table are never shadowed.
    EXPECT_FLOAT_EQ (assistant.readOverridable (raw ("output")), 0.0f);

    assistant.overridesActive = false;
    EXPECT_FLOAT_EQ (read ("threshold"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("threshold")->load(), 0.0f);
}

TEST_F (ParameterOverrideTest, ValuesAreLegalisedToTheParameter)
{
    assistant.captureOverrides();

    struct Case { const char* id; float value; float expected; };
    // Release is clamped to 10 and snapped to its 0.01 step, and the mode rounds 1.6 to index 2.
    // The button reads 0.51 as on and 0.5 as off, and stereo link is clamped up to 0.
    const Case cases[] = {
        { "release", 12.0f, 10.0f },
        { "release", 3.337f, 3.34f },
        { "softSatMode", 1.6f, 2.0f },
        { "balanceMeasurementButton", 0.5f, 0.0f },
        { "balanceMeasurementButton", 0.51f, 1.0f },
        { "stereoLink", -4.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        assistant.setOverrideValue (c.id, c.value);
        EXPECT_NEAR (overrideOf (c.id), c.expected, 1.0e-5f) << c.id << " " << c.value;
    }

    // Output has no entry in the table, so storing into it fails.
    EXPECT_FALSE (assistant.storeOverrideValue ("output", 1.0f));

    // A non-finite value is ignored: the entry keeps what it had.
    assistant.setOverrideValue ("release", std::numeric_limits<float>::quiet_NaN());
    assistant.setOverrideValue ("release", std::numeric_limits<float>::infinity());
    // 3.34 is what the second release case left in the entry.
    EXPECT_NEAR (overrideOf ("release"), 3.34f, 1.0e-5f);
}

TEST_F (ParameterOverrideTest, CommitWritesOnlyDifferingValuesThenSwitchesOff)
{
    struct Recorder : juce::AudioProcessorListener
    {
        juce::Array<int> changed;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changed.add (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } recorder;

    setHost ("stereoLink", 50.0f);
    setHost ("matchGainButton", 1.0f);
    assistant.captureOverrides();
    assistant.setOverrideValue ("stereoLink", 0.0f);
    assistant.setOverrideValue ("matchGainButton", 0.0f);
    assistant.setOverrideValue ("balanceMeasurementButton", 1.0f);

    // The listener is added after the host values are set, so only the commit's writes are
    // recorded.
    processor.addListener (&recorder);
    assistant.commitOverrides();
    processor.removeListener (&recorder);

    EXPECT_FALSE (assistant.overridesActive);
    EXPECT_FLOAT_EQ (raw ("stereoLink")->load(), 0.0f);
    EXPECT_FLOAT_EQ (raw ("matchGainButton")->load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.internalSettings.balanceMeasurementButton.load(), 1.0f);
    // 14 and 16 are stereoLink and matchGainButton in host order. balanceMeasurementButton is
    // written to internalSettings rather than a host parameter, so it raises no parameter change.
    EXPECT_EQ (recorder.changed, juce::Array<int> ({ 14, 16 }));

    // Off: a second commit writes nothing.
    setHost ("stereoLink", 20.0f);
    assistant.commitOverrides();
    EXPECT_FLOAT_EQ (raw ("stereoLink")->load(), 20.0f);
}
