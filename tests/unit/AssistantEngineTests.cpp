/*
 * Drives the assistant engine inside a prepared processor, checking signal detection, the wait for
 * audio, and the override values a run shadows the host with. It also covers the collection of
 * band readings, mid/side loudness that does not depend on block size, allocation-free processing,
 * and restarts and failures while audio flows. The fixture gives the engine fast intervals and
 * prepares the host at 48 kHz with 512-sample blocks. feed hands a copy of a buffer to the
 * engine's process, and publishReading posts a fresh set of band measurements as the balance
 * processor would. pumpUntil runs the message loop until the engine's timer-driven state
 * (timerState, audioStage, status text) reaches the expected value.
 */
#include "AllocationCounter.h"
#include "ProcessorTestHelpers.h"
#include "ProcessorTestHost.h"

using testing_support::hostValue;
using testing_support::overrideValue;
using testing_support::pumpUntil;

namespace
{
    // Clearing first means any channel beyond the second stays silent; with a single channel, the
    // right value is never used.
    juce::AudioBuffer<float> constantBlock (int channels, int numSamples, float left, float right)
    {
        juce::AudioBuffer<float> block (channels, numSamples);
        block.clear();
        juce::FloatVectorOperations::fill (block.getWritePointer (0), left, numSamples);

        if (channels > 1)
            juce::FloatVectorOperations::fill (block.getWritePointer (1), right, numSamples);

        return block;
    }
}

/** The engine fed directly, as the processor's road does, with band readings published by hand;
    no run here gets as far as its request. */
class AssistantEngineTest : public MessageLoopTest
{
protected:
    AssistantEngineTest()
    {
        // Set before any run starts, so every timer step in these tests uses the shortened waits.
        assistant.intervals = testing_support::fastAssistantIntervals();
        host.prepareAndResume (48000.0, 512);
    }

    void feed (const juce::AudioBuffer<float>& block)
    {
        // process takes a writable AudioBlock, so working on a copy leaves the caller's buffer as
        // it was and lets one constant block be fed again and again.
        auto copy = block;
        assistant.process (juce::dsp::AudioBlock<float> (copy));
    }

    void publishReading (float value)
    {
        // Every band gets the same value, and clearing measurementTaken marks the set as not yet
        // taken; the collection test shows the engine setting it back once it has read the set.
        processor.balanceProcessor.bandMeasurements.fill (value);
        processor.balanceProcessor.measurementTaken = false;
    }

    /** Starts a run and feeds one block with signal, until the collection has begun. */
    void startCollecting()
    {
        // The arguments are the tonal, loudness and aggressivity choices, as the override test
        // reads them back; 0.5 on the left is far above the 0.01 signal threshold.
        assistant.startMeasure (1, 2, 2);
        feed (constantBlock (2, 512, 0.5f, 0.1f));
        ASSERT_TRUE (pumpUntil ([this] { return assistant.timerState == 1; }));
    }

    CorvaneAudioProcessor processor;
    ProcessorTestHost host { processor };
    AssistantLumora& assistant = processor.assistant;
};

TEST_F (AssistantEngineTest, SignalIsTheLargestSampleValueTakenAsAMagnitude)
{
    struct Case { const char* name; std::vector<float> left, right; bool signal; };
    // The largest signed sample is found first and its magnitude is compared against 0.01, with
    // strictly greater counting as signal. The negative block peaks at -0.5, magnitude 0.5, so it
    // counts. The second case peaks at 0.005, so its -0.9 samples never count. 0.011 counts, 0.01
    // does not, and an empty block or NaN gives no signal.
    const Case cases[] = {
        { "negative block", { -0.5f, -0.7f, -0.9f }, { -0.6f, -0.8f, -0.95f }, true },
        { "large negative, small positive", { -0.9f, 0.005f }, { -0.9f, 0.005f }, false },
        { "just above the threshold", { 0.0f, 0.011f }, { 0.0f, 0.0f }, true },
        { "at the threshold", { 0.01f }, { 0.01f }, false },
        { "no samples", {}, {}, false },
        { "not a number", { std::numeric_limits<float>::quiet_NaN() }, { 0.0f }, false },
    };

    for (const auto& c : cases)
    {
        // The empty case builds a zero-length block, so the copy loop runs no times.
        juce::AudioBuffer<float> block (2, (int) c.left.size());

        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            block.setSample (0, i, c.left[(size_t) i]);
            block.setSample (1, i, c.right[(size_t) i]);
        }

        // signalDetected is false again for the threshold case right after a true case, so each
        // start clears it and the flag reflects only that case's block.
        assistant.startMeasure (1, 2, 2);
        feed (block);
        EXPECT_EQ (assistant.signalDetected.load(), c.signal) << c.name;
    }

    assistant.resetToIdle();
    // After resetToIdle, process must leave signalDetected alone even for a 0.5 block.
    feed (constantBlock (2, 64, 0.5f, 0.5f));
    EXPECT_FALSE (assistant.signalDetected) << "an idle engine ignores audio";
}

TEST_F (AssistantEngineTest, SilenceKeepsTheRunWaitingUntilSignalStartsTheCollection)
{
    assistant.startMeasure (1, 2, 2);
    EXPECT_EQ (assistant.getStatusText(), AssistantLumora::startingText);
    EXPECT_TRUE (assistant.measuring);

    // Fifty silent blocks never cross the threshold, so the run only swaps its starting text for
    // feedAudioText and stays at timerState 0 and audioStage 0.
    for (int i = 0; i < 50; ++i)
        feed (constantBlock (2, 512, 0.0f, 0.0f));

    ASSERT_TRUE (pumpUntil ([this] { return assistant.getStatusText() == AssistantLumora::feedAudioText; }));
    // The extra pumping shows the waiting state is stable and not busy, rather than a passing
    // step.
    pumpMessages (50);
    EXPECT_FALSE (assistant.isBusy);
    EXPECT_EQ (assistant.timerState, 0);
    EXPECT_EQ (assistant.audioStage, 0);

    // One block with signal starts the collection (timerState 1, audioStage 1). The balance
    // measurement button is switched on only in the engine's override values, and the processor's
    // internal setting stays 0.
    feed (constantBlock (2, 512, 0.3f, 0.3f));
    ASSERT_TRUE (pumpUntil ([this] { return assistant.timerState == 1; }));
    EXPECT_EQ (assistant.getStatusText(), AssistantLumora::settingLevelText);
    EXPECT_TRUE (assistant.isBusy);
    EXPECT_EQ (assistant.audioStage, 1);
    EXPECT_EQ (overrideValue (assistant, "balanceMeasurementButton"), 1.0f);
    EXPECT_EQ (processor.internalSettings.balanceMeasurementButton.load(), 0.0f);
}

TEST_F (AssistantEngineTest, RunsShadowTheHostWithNeutralValuesUntilReset)
{
    struct Value { const char* id; float host; float duringRun; };
    // Each row gives the host value set beforehand and the override the run must hold. release is
    // forced to 3 and most others to 0, while modeChoice and softSatMode keep the host's value, as
    // the second start below confirms.
    const Value values[] = {
        { "threshold", 5.0f, 0.0f }, { "release", 7.0f, 3.0f }, { "modeChoice", 3.0f, 3.0f },
        { "balance", 3.0f, 0.0f }, { "balanceBypassed", 1.0f, 0.0f }, { "softSat", 4.0f, 0.0f },
        { "softSatMode", 1.0f, 1.0f }, { "weight", 2.0f, 0.0f }, { "width", 6.0f, 0.0f },
        { "stereoLink", 50.0f, 0.0f }, { "matchGainButton", 1.0f, 0.0f },
    };

    for (const auto& v : values)
        testing_support::setHostValue (processor, v.id, v.host);

    assistant.startMeasure (0, 1, 3);
    EXPECT_TRUE (assistant.overridesActive);
    EXPECT_EQ (assistant.tonalChoice, 0);
    EXPECT_EQ (assistant.loudnessChoice, 1);
    EXPECT_EQ (assistant.aggressivityChoice, 3);

    for (const auto& v : values)
    {
        EXPECT_FLOAT_EQ (overrideValue (assistant, v.id), v.duringRun) << v.id;
        // Starting a run changes only the overrides; every host value reads back as it was set.
        EXPECT_FLOAT_EQ (hostValue (processor, v.id), v.host) << v.id;
    }

    // A second start drops the first run's values and captures the host's current ones.
    testing_support::setHostValue (processor, "modeChoice", 4.0f);
    // An override changed mid-run is discarded by a restart: softSatMode returns to the host's 1,
    // and modeChoice picks up the host's new 4.
    assistant.setOverrideValue ("softSatMode", 2.0f);
    assistant.startMeasure (1, 2, 2);
    EXPECT_FLOAT_EQ (overrideValue (assistant, "modeChoice"), 4.0f);
    EXPECT_FLOAT_EQ (overrideValue (assistant, "softSatMode"), 1.0f);

    // A reset drops the overrides, stops the thread, restores the notice text and the -1 choices,
    // and the host keeps its own values throughout.
    assistant.resetToIdle();
    EXPECT_FALSE (assistant.overridesActive);
    EXPECT_FALSE (assistant.measuring);
    EXPECT_FALSE (assistant.isThreadRunning());
    EXPECT_EQ (assistant.getStatusText(), AssistantLumora::noticeText);
    EXPECT_EQ (assistant.tonalChoice, -1);
    EXPECT_EQ (assistant.loudnessChoice, -1);
    EXPECT_EQ (assistant.aggressivityChoice, -1);
    EXPECT_FLOAT_EQ (hostValue (processor, "threshold"), 5.0f);
    EXPECT_FLOAT_EQ (hostValue (processor, "matchGainButton"), 1.0f);
}

TEST_F (AssistantEngineTest, CollectionTakesSixFreshReadingsThenHandsThemOver)
{
    // A reading published before the signal arrived belongs to other audio.
    publishReading (9.0f);
    startCollecting();

    // Published values are taken once each; blocks without a new reading add nothing.
    for (int reading = 0; reading < 6; ++reading)
    {
        // Readings 0.1 to 0.6, each followed by two blocks, so the second block of a pair with no
        // new reading must add nothing; audioStage stays 1 until the sixth reading and turns 2 at
        // the hand-over.
        publishReading (0.1f * (float) (reading + 1));
        feed (constantBlock (2, 512, 0.4f, 0.2f));
        feed (constantBlock (2, 512, 0.4f, 0.2f));

        EXPECT_EQ (assistant.audioStage, reading < 5 ? 1 : 2) << reading;
    }

    // The hand-over sets the balance processor's window to 3 seconds and leaves measurementTaken
    // true.
    EXPECT_FLOAT_EQ (processor.balanceProcessor.measurementWindowSeconds, 3.0f);
    EXPECT_TRUE (processor.balanceProcessor.measurementTaken);
    // The median of six values 0.1 to 0.6 is the mean of the middle pair, (0.3 + 0.4) / 2 = 0.35;
    // had the earlier 9.0 been taken, the median of seven would be 0.4.
    EXPECT_FLOAT_EQ (AssistantLumora::medianOfBand (assistant.readings, 3), 0.35f);

    // A reset during the hand-over leaves nothing behind for the next run.
    assistant.resetToIdle();
    EXPECT_EQ (assistant.audioStage, 0);
    EXPECT_EQ (assistant.timerState, 0);
    EXPECT_FALSE (assistant.overridesActive);
}

TEST_F (AssistantEngineTest, MidAndSideAreMeasuredWhateverTheHostBlockSize)
{
    // Three seconds of a tone louder on the left, so mid and side differ.
    constexpr double sampleRate = 48000.0;
    juce::AudioBuffer<float> tone (2, 3 * (int) sampleRate);

    for (int i = 0; i < tone.getNumSamples(); ++i)
    {
        // A 997 Hz sine at 0.5 on the left and 0.2 on the right, so the sum carries 0.7 and the
        // difference 0.3 of the wave, which is what the 5-unit gap below checks.
        const auto wave = std::sin (juce::MathConstants<double>::twoPi * 997.0 * i / sampleRate);
        tone.setSample (0, i, (float) (0.5 * wave));
        tone.setSample (1, i, (float) (0.2 * wave));
    }

    // Each call starts a fresh run and resets afterwards, so the block sizes measured do not share
    // state.
    const auto measureInBlocksOf = [this, &tone] (int blockSize)
    {
        startCollecting();

        // Measured on this thread, so the result does not hang on the meter threads' timing.
        assistant.midMeter.setNonRealtime (true);
        assistant.sideMeter.setNonRealtime (true);

        for (int start = 0; start < tone.getNumSamples(); start += blockSize)
        {
            // The last block takes whatever is left: 144000 samples in blocks of 10000 end with a
            // 4000-sample block.
            juce::AudioBuffer<float> block (2, juce::jmin (blockSize, tone.getNumSamples() - start));

            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom (channel, 0, tone, channel, start, block.getNumSamples());

            feed (block);
        }

        const std::pair<float, float> midAndSide { assistant.midMeter.integratedLoudness.load(),
                                                   assistant.sideMeter.integratedLoudness.load() };
        assistant.resetToIdle();
        return midAndSide;
    };

    const auto [smallMid, smallSide] = measureInBlocksOf (512);
    // ASSERTs gate the comparison: both readings must be real loudness values, with mid clearly
    // above side, before other block sizes are compared with them.
    ASSERT_GT (smallMid, -30.0f);
    ASSERT_GT (smallSide, -30.0f);
    ASSERT_GT (smallMid, smallSide + 5.0f);

    // Larger than the engine's mid/side buffers: a multiple of them, and one with a remainder.
    for (const int blockSize : { 8192, 10000 })
    {
        const auto [mid, side] = measureInBlocksOf (blockSize);
        // Larger host blocks must give the same integrated loudness within 0.05.
        EXPECT_NEAR (mid, smallMid, 0.05f) << blockSize;
        EXPECT_NEAR (side, smallSide, 0.05f) << blockSize;
    }
}

TEST_F (AssistantEngineTest, AudioFeedAllocatesNothing)
{
    startCollecting();
    const auto block = constantBlock (2, 512, 0.4f, 0.2f);
    // The copy and the AudioBlock are made before the counter starts, so only process itself is
    // counted.
    auto copy = block;
    juce::dsp::AudioBlock<float> audio (copy);

    testing_support::ScopedAllocationCounter allocations;

    for (int i = 0; i < 200; ++i)
    {
        // A reading every 40 blocks gives five over 200 blocks, so the taking of readings runs
        // under the counter without reaching the sixth reading and the hand-over.
        if (i % 40 == 0)
            publishReading (0.2f);

        assistant.process (audio);
    }

    EXPECT_EQ (allocations.count(), 0);
}

TEST_F (AssistantEngineTest, RunStartedBeforeTheHostPreparedGetsItsMetersWhenAudioArrives)
{
    // A separate processor that is never prepared before the run starts, so its mid meter thread
    // is not yet running.
    CorvaneAudioProcessor fresh;
    auto& engine = fresh.assistant;
    engine.intervals = testing_support::fastAssistantIntervals();

    engine.startMeasure (1, 2, 2);
    EXPECT_FALSE (engine.midMeter.isThreadRunning());

    // A temporary host prepares the processor after the run has begun; the first block with signal
    // then starts both meter threads.
    ProcessorTestHost (fresh).prepare (48000.0, 256);
    auto block = constantBlock (2, 256, 0.5f, 0.0f);
    engine.process (juce::dsp::AudioBlock<float> (block));

    ASSERT_TRUE (pumpUntil ([&] { return engine.timerState == 1; }));
    EXPECT_TRUE (engine.midMeter.isThreadRunning());
    EXPECT_TRUE (engine.sideMeter.isThreadRunning());
    engine.resetToIdle();
}

TEST_F (AssistantEngineTest, RunsRestartResetAndFailSafelyWhileAudioFlows)
{
    std::atomic<bool> stopAudio { false };

    // The host's audio thread: the whole road, with a band reading published every few blocks.
    std::thread audio ([&]
    {
        const auto signal = constantBlock (2, 512, 0.4f, 0.1f);

        for (int i = 0; ! stopAudio; ++i)
        {
            // Every fourth block publishes a reading from this thread, while the test thread
            // starts and resets runs.
            if (i % 4 == 0)
                publishReading (0.2f);

            auto block = signal;
            host.process (block);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // Returns whether the collection began within pumpUntil's wait.
    const auto startRun = [this]
    {
        assistant.startMeasure (1, 2, 2);   // the test settings name a loopback port where nothing listens
        return pumpUntil ([this] { return assistant.timerState == 1; });
    };

    EXPECT_TRUE (startRun());
    assistant.resetToIdle();

    EXPECT_TRUE (startRun());
    // A start while the previous run is collecting must begin a new collection too.
    EXPECT_TRUE (startRun()) << "a run restarted mid-collection";

    // Up to 10 s for the failed connection to settle at timerState 3, with the overrides dropped
    // and both the engine and mid-meter threads stopped.
    EXPECT_TRUE (pumpUntil ([this] { return assistant.getStatusText() == AssistantLumora::connectionFailedText; }, 10000));
    EXPECT_FALSE (assistant.overridesActive);
    EXPECT_FALSE (assistant.isBusy);
    EXPECT_FALSE (assistant.noAccess);
    EXPECT_EQ (assistant.timerState, 3);
    EXPECT_FALSE (assistant.isThreadRunning());
    EXPECT_FALSE (assistant.midMeter.isThreadRunning());

    // The audio thread is joined before the test ends, because it uses the fixture's processor.
    stopAudio = true;
    audio.join();
}
