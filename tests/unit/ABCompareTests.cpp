/*
 * Tests the processor's A/B compare: the first switch, alternating recall, copying into the other
 * slot, which parameters are stored and notified, and that a state round trip leaves the slots
 * alone. The fixture reads and writes parameters by plain value through the processor's value tree
 * state, and each test starts from a fresh processor in its own home.
 */
#include "TestEnvironment.h"
#include "processor/CorvaneAudioProcessor.h"

namespace
{
    /** Counts the host notifications per parameter index. */
    struct NotificationCounter final : juce::AudioProcessorListener
    {
        // operator[] inserts 0 for an index never notified, so a silent parameter reads as 0.
        std::map<int, int> counts;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override   { ++counts[index]; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override       {}
    };
}

class ABCompareTest : public MessageLoopTest
{
protected:
    CorvaneAudioProcessor processor;

    // Reads the atomic plain value, in the parameter's own units.
    float get (const char* id)                  { return processor.apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        // setValueNotifyingHost takes a 0..1 value, so the plain value goes through the
        // parameter's range first; listeners hear of it.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }
};

TEST_F (ABCompareTest, FirstSwitchStoresThenSlotsAlternate)
{
    // A fresh processor is in slot 1 with neither slot holding values.
    EXPECT_EQ (processor.abCurrentSlot.load(), 1);
    EXPECT_FALSE (processor.abSlots[0].valid || processor.abSlots[1].valid);

    set ("release", 3.0f);
    // Slot 1 receives the current values and becomes valid; the parameters themselves stay as they
    // were.
    processor.switchABSlot (0);
    EXPECT_EQ (processor.abCurrentSlot.load(), 0);
    EXPECT_FLOAT_EQ (get ("release"), 3.0f) << "the first switch changes nothing";
    EXPECT_TRUE (processor.abSlots[1].valid);

    set ("release", 8.0f);
    set ("modeChoice", 5.0f);
    processor.switchABSlot (1);
    EXPECT_FLOAT_EQ (get ("release"), 3.0f);
    // 2 is the value modeChoice had when slot 1 was stored, since the test had not set it before.
    EXPECT_FLOAT_EQ (get ("modeChoice"), 2.0f);

    processor.switchABSlot (0);
    EXPECT_FLOAT_EQ (get ("release"), 8.0f);
    EXPECT_FLOAT_EQ (get ("modeChoice"), 5.0f);

    // Switching to the current slot, or to no slot at all, does nothing.
    set ("release", 1.0f);
    processor.switchABSlot (0);
    // 7 names no slot.
    processor.switchABSlot (7);
    EXPECT_FLOAT_EQ (get ("release"), 1.0f);
    EXPECT_EQ (processor.abCurrentSlot.load(), 0);
}

TEST_F (ABCompareTest, CopyToOtherSlotThenSwitchRewritesEveryValueOnce)
{
    set ("width", 4.0f);
    set ("stereoLink", 42.0f);

    // The current values go into slot 0 and the processor stays in slot 1.
    processor.copyToOtherABSlot();
    EXPECT_EQ (processor.abCurrentSlot.load(), 1);
    EXPECT_TRUE (processor.abSlots[0].valid);

    NotificationCounter counter;
    processor.addListener (&counter);
    // The listener is attached only around the switch, so just the recall's notifications are
    // counted.
    processor.switchABSlot (0);
    processor.removeListener (&counter);

    EXPECT_EQ (processor.abSlots[0].values, processor.abSlots[1].values);
    EXPECT_FLOAT_EQ (get ("width"), 4.0f);
    EXPECT_FLOAT_EQ (get ("stereoLink"), 42.0f);

    const auto& parameters = processor.getParameters();

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameters[i])->paramID;
        // Every recalled parameter is notified exactly once, even where its value did not change;
        // matchGainButton is never notified.
        EXPECT_EQ (counter.counts[i], id == "matchGainButton" ? 0 : 1) << id;
    }
}

TEST_F (ABCompareTest, MatchGainIsNeverStoredOrRecalled)
{
    processor.switchABSlot (0);
    set ("matchGainButton", 1.0f);
    processor.switchABSlot (1);
    EXPECT_FLOAT_EQ (get ("matchGainButton"), 1.0f);

    set ("matchGainButton", 0.0f);
    processor.switchABSlot (0);
    EXPECT_FLOAT_EQ (get ("matchGainButton"), 0.0f);

    for (auto& slot : processor.abSlots)
    {
        EXPECT_EQ (slot.values.count ("matchGainButton"), 0u);
        // Each slot holds 19 values and none for matchGainButton, which keeps its live value
        // across switches.
        EXPECT_EQ (slot.values.size(), 19u);
    }
}

TEST_F (ABCompareTest, StateRestoreLeavesTheSlotsAlone)
{
    processor.switchABSlot (0);
    const auto slotsBefore = processor.abSlots[1].values;

    set ("release", 9.0f);
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    // A full round trip through the chunk the host would store.
    processor.setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_EQ (processor.abCurrentSlot.load(), 0);
    EXPECT_EQ (processor.abSlots[1].values, slotsBefore);
    // Slot 0 stays invalid: switching to it only stored into slot 1.
    EXPECT_FALSE (processor.abSlots[0].valid);
}
