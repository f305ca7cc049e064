/*
 * Tests the processor's fixed identity as a host reports it, its start in a suspended state that
 * the message thread lifts, and instances built only to be described. They also cover fifty
 * create, prepare, process and release cycles, and how the two unit image sets fill their members.
 * Each test runs on the MessageLoopTest fixture so that message-thread work can be pumped.
 */
#include "TestEnvironment.h"
#include "processor/CorvaneAudioProcessor.h"

class ProcessorLifecycleTest : public MessageLoopTest {};

TEST_F (ProcessorLifecycleTest, IdentityAsAHostSeesIt)
{
    CorvaneAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Vantrel Cut");
    EXPECT_EQ (processor.versionText, "1.0.1");
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // With one program, any index set here leaves the current program at 0.
    processor.setCurrentProgram (5);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (processor.getProgramName (3), "");
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 0.0);
    EXPECT_TRUE (processor.hasEditor());
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_NE (processor.gainReductionDrawable, nullptr);
    EXPECT_NE (processor.logoDrawable, nullptr);
}

TEST_F (ProcessorLifecycleTest, StartsSuspendedAndResumesFromTheMessageThread)
{
    CorvaneAudioProcessor processor;
    EXPECT_TRUE (processor.isSuspended());
    // The resume arrives through the message loop, so the test pumps it until the flag clears
    // rather than checking at once.
    EXPECT_TRUE (testing_support::pumpUntil ([&] { return ! processor.isSuspended(); }));
}

TEST_F (ProcessorLifecycleTest, DescriptionPassWithoutPreparation)
{
    // A host may build an instance only to describe it: no device, no rate, no editor.
    for (int i = 0; i < 3; ++i)
    {
        auto processor = std::make_unique<CorvaneAudioProcessor>();
        // The instance is destroyed at once, with no prepareToPlay, editor or block ever run.
        processor.reset();
    }
    SUCCEED();
}

TEST_F (ProcessorLifecycleTest, RepeatedCreatePrepareProcessDestroy)
{
    // A fixed seed makes the block sizes and sample values the same on every run.
    juce::Random random (7);

    // Holding the image cache keeps the cycles about the processor, not about decoding art.
    const auto sharedArt = SharedGuiImages::getSharedInstance();

    for (int cycle = 0; cycle < 50; ++cycle)
    {
        auto processor = std::make_unique<CorvaneAudioProcessor>();
        // Block sizes range from 1 to 2048 samples.
        const int blockSize = 1 + random.nextInt (2048);
        const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

        // The cycle index picks the rate, so each of the four rates comes back every fourth cycle.
        processor->setRateAndBufferSizeDetails (rates[cycle % 4], blockSize);
        processor->prepareToPlay (rates[cycle % 4], blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int block = 0; block < 4; ++block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

            processor->processBlock (buffer, midi);
        }

        processor->releaseResources();
        // Pumping every tenth cycle lets queued message-thread work run while instances keep being
        // created and destroyed.
        if (cycle % 10 == 0)
            pumpMessages (5);
    }
    SUCCEED();
}

TEST_F (ProcessorLifecycleTest, UnitImageSetsFillTheirOwnMembers)
{
    CorvaneAudioProcessor processor;
    EXPECT_TRUE (processor.knobStrip.isNull());
    EXPECT_TRUE (processor.knobStripAlt.isNull());

    // Calling with both flag values loads both sets, which were null before.
    processor.setUnitImageSet (true);
    processor.setUnitImageSet (false);

    for (auto* image : { &processor.knobStrip, &processor.lightStrip, &processor.unitBase, &processor.gainReductionFrames,
                         &processor.knobStripAlt, &processor.lightStripAlt, &processor.unitBaseAlt,
                         &processor.gainReductionFramesAlt, &processor.knobShadowsAlt })
        EXPECT_TRUE (image->isValid());

    // Handles share the cache's pixels.
    EXPECT_EQ (processor.knobStrip.getPixelData(), processor.sharedGuiImages->getUnitImageSet (false).knobStrip.getPixelData());
}
