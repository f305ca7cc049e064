#include "ProcessorTestHost.h"

#include <thread>

using testing_support::noise;
using testing_support::pumpUntil;

namespace
{
    juce::AudioBuffer<float> constant (float value, int numSamples)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), value, numSamples);
        return buffer;
    }
}

class ReconfigurationTest : public MessageLoopTest
{
protected:
    CorvaneAudioProcessor processor;
    ProcessorTestHost host { processor };

    bool settledAt (int index)
    {
        return pumpUntil ([this, index]
        {
            return processor.oversamplingIndex == index && ! processor.oversamplingChangePending
                && ! processor.latencyChangePending && ! processor.isSuspended();
        }, 5000);
    }

    static constexpr int blockSize = 1024;

    /** Processes one block of a constant level and returns it. */
    juce::AudioBuffer<float> level (float value = 0.5f)
    {
        auto block = constant (value, blockSize);
        host.process (block);
        return block;
    }
};

TEST_F (ReconfigurationTest, RealTimeOversamplingChangeFadesOutRebuildsOnTheMessageThreadAndFadesIn)
{
    host.set ("oversampling", 1.0f);
    host.set ("matchGainButton", 1.0f);
    host.prepareAndResume (48000.0, blockSize);
    for (int i = 0; i < 8; ++i)
        level();

    const auto* oversamplerBefore = processor.mainOversampler.get();
    const auto latencyBefore = processor.getLatencySamples();
    EXPECT_NEAR (level().getSample (0, blockSize - 1), 0.5f, 0.01f);

    host.set ("oversampling", 3.0f);

    // The block that sees the change only asks for it.
    EXPECT_NEAR (level().getSample (0, blockSize - 1), 0.5f, 0.01f);
    EXPECT_TRUE (processor.oversamplingChangePending.load());
    EXPECT_EQ (processor.matchGainCountIn, (int) (48000.0 / blockSize * 3.0) - 1);

    // The next one ramps its input down, after which the input is muted.
    const auto fadingOut = level();
    EXPECT_NEAR (fadingOut.getSample (0, 0), 0.5f, 0.01f);
    EXPECT_LT (fadingOut.getSample (0, blockSize - 1), 0.25f);
    EXPECT_NEAR (level().getSample (0, blockSize - 1), 0.0f, 1.0e-3f);

    // Every block went through setNonRealtime (false); none of them rebuilt anything.
    EXPECT_EQ (processor.mainOversampler.get(), oversamplerBefore);
    EXPECT_EQ (processor.oversamplingIndex.load(), 1);

    ASSERT_TRUE (settledAt (3));
    EXPECT_NE (processor.mainOversampler.get(), oversamplerBefore);
    EXPECT_EQ (processor.getLatencySamples(), processor.computeLatencySamples());
    EXPECT_GT (processor.getLatencySamples(), latencyBefore);

    // Resumed with a fade-in, then full level again.
    const auto fadingIn = level();
    EXPECT_EQ (fadingIn.getSample (0, 0), 0.0f);
    EXPECT_GT (fadingIn.getSample (0, blockSize - 1), 0.25f);
    EXPECT_LT (fadingIn.getSample (0, blockSize - 1), 0.49f);
    EXPECT_NEAR (level().getSample (0, blockSize - 1), 0.5f, 0.01f);
    EXPECT_FALSE (processor.latencyChangePending.load());
}

TEST_F (ReconfigurationTest, AChangeSettledBeforeItsFadeOutNeverLeavesTheOutputMuted)
{
    // Timer 1 may rebuild before the host sends its next block (large blocks), or a bounce may
    // start while the change waits: either way the fade-out it asked for has become moot.
    struct Case { const char* name; bool settleOffline; };

    for (const auto& c : { Case { "timer first", false }, Case { "bounce first", true } })
    {
        CorvaneAudioProcessor fresh;
        ProcessorTestHost freshHost (fresh);
        freshHost.set ("oversampling", 1.0f);
        freshHost.prepareAndResume (48000.0, blockSize);
        freshHost.processSilence (4, blockSize);

        freshHost.set ("oversampling", 3.0f);
        auto block = constant (0.5f, blockSize);
        freshHost.process (block);
        ASSERT_TRUE (fresh.oversamplingChangePending.load()) << c.name;

        if (c.settleOffline)
        {
            freshHost.offline = true;
            freshHost.process (block = constant (0.5f, blockSize));
            EXPECT_EQ (fresh.oversamplingIndex.load(), 3) << c.name;
            EXPECT_FALSE (fresh.oversamplingChangePending.load()) << c.name;

            // The bounce plays on at full level: no fade-out, and no suspension left to come.
            EXPECT_NEAR (block.getSample (0, blockSize - 1), 0.5f, 0.01f) << c.name;
            pumpMessages (20);
            EXPECT_FALSE (fresh.isSuspended()) << c.name;
            EXPECT_FALSE (fresh.fadeInRequested.load()) << c.name;   // no suspend-and-resume cycle ran
        }

        ASSERT_TRUE (pumpUntil ([&fresh] { return ! fresh.oversamplingChangePending && ! fresh.isSuspended(); })) << c.name;
        pumpMessages (20);

        for (int i = 0; i < 3; ++i)
            freshHost.process (block = constant (0.5f, blockSize));

        EXPECT_FALSE (fresh.isSuspended()) << c.name;
        EXPECT_FALSE (fresh.outputMuted.load()) << c.name;
        EXPECT_NEAR (block.getSample (0, blockSize - 1), 0.5f, 0.01f) << c.name;
    }
}

// A block can start the moment timer 2 lifts the suspension: the fade-in must be asked for by
// then, or that block plays the rebuilt stages at full level and the next one ramps from 0.
TEST_F (ReconfigurationTest, ResumingAsksForTheFadeInBeforeAnyBlockCanRun)
{
    host.set ("oversampling", 1.0f);
    host.prepareAndResume (48000.0, blockSize);
    for (int i = 0; i < 4; ++i)
        level();

    host.set ("oversampling", 2.0f);
    level();
    level();
    ASSERT_TRUE (processor.oversamplingChangePending.load());

    processor.timerCallback (1);   // suspends and rebuilds
    ASSERT_TRUE (processor.isSuspended());
    ASSERT_FALSE (processor.fadeInRequested.load());

    std::thread resume;
    {
        // The host's audio thread holds the callback lock while it decides whether a block runs:
        // timer 2 waits for it with everything it does before lifting the suspension done.
        const juce::ScopedLock audioCallback (processor.getCallbackLock());
        resume = std::thread ([this] { processor.timerCallback (2); });

        const auto deadline = juce::Time::getMillisecondCounter() + 2000;
        while (! processor.fadeInRequested && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();

        EXPECT_TRUE (processor.fadeInRequested.load());
        EXPECT_TRUE (processor.isSuspended());
    }

    resume.join();
    ASSERT_FALSE (processor.isSuspended());

    const auto fadingIn = level();
    EXPECT_EQ (fadingIn.getSample (0, 0), 0.0f);
    EXPECT_GT (fadingIn.getSample (0, blockSize - 1), 0.25f);
    EXPECT_LT (fadingIn.getSample (0, blockSize - 1), 0.49f);
}

TEST_F (ReconfigurationTest, OfflineRenderSwitchesAtOnce)
{
    host.set ("oversampling", 1.0f);
    host.prepareAndResume (48000.0, blockSize);
    host.offline = true;
    for (int i = 0; i < 4; ++i)
        level();

    const auto* oversamplerBefore = processor.mainOversampler.get();
    host.set ("oversampling", 3.0f);
    const auto block = level();

    EXPECT_EQ (processor.oversamplingIndex.load(), 3);
    EXPECT_NE (processor.mainOversampler.get(), oversamplerBefore);
    EXPECT_EQ (processor.getLatencySamples(), processor.computeLatencySamples());
    EXPECT_FALSE (processor.oversamplingChangePending.load());
    EXPECT_FALSE (processor.latencyChangePending.load());
    EXPECT_FALSE (processor.outputMuted.load());
    EXPECT_GT (block.getMagnitude (0, blockSize), 0.1f);

    pumpMessages (20);
    EXPECT_FALSE (processor.isSuspended());
}

TEST_F (ReconfigurationTest, SetNonRealtimeRebuildsOnlyWhenTheFlagChanges)
{
    processor.maxOversamplingOfflineOn = true;
    host.set ("oversampling", 2.0f);
    host.prepareAndResume (48000.0, blockSize);

    const auto* realTimeOversampler = processor.mainOversampler.get();
    const auto realTimeLatency = processor.getLatencySamples();

    for (int i = 0; i < 20; ++i)
    {
        level();
        processor.setNonRealtime (false);
    }

    EXPECT_EQ (processor.mainOversampler.get(), realTimeOversampler);

    // Entering a bounce forces 32x before the first offline block; staying offline keeps it.
    processor.setNonRealtime (true);
    EXPECT_EQ (processor.oversamplingIndex.load(), 5);
    EXPECT_EQ (processor.getLatencySamples(), processor.computeLatencySamples());
    EXPECT_GT (processor.getLatencySamples(), realTimeLatency);

    const auto* offlineOversampler = processor.mainOversampler.get();
    processor.setNonRealtime (true);
    EXPECT_EQ (processor.mainOversampler.get(), offlineOversampler);

    processor.setNonRealtime (false);
    EXPECT_EQ (processor.oversamplingIndex.load(), 2);
    EXPECT_EQ (processor.getLatencySamples(), realTimeLatency);
}

TEST_F (ReconfigurationTest, PreparationTakesOverAPendingChange)
{
    host.set ("oversampling", 1.0f);
    host.prepareAndResume (48000.0, blockSize);
    level();

    host.set ("oversampling", 2.0f);
    level();
    ASSERT_TRUE (processor.oversamplingChangePending.load());

    host.prepare (48000.0, blockSize);
    EXPECT_EQ (processor.oversamplingIndex.load(), 2);
    EXPECT_EQ (processor.getLatencySamples(), processor.computeLatencySamples());

    // Nothing is left waiting: no suspension, no fade-out, no muting.
    pumpMessages (20);
    EXPECT_FALSE (processor.isSuspended());
    level();
    EXPECT_NEAR (level().getSample (0, blockSize - 1), 0.5f, 0.01f);
}

TEST_F (ReconfigurationTest, AudioThreadKeepsRunningThroughHandshakes)
{
    host.prepareAndResume (48000.0, 128);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([this, &stop, &blocks]
    {
        const auto signal = noise (2, 128, 0.7f);

        while (! stop)
        {
            auto block = signal;
            host.process (block);
            ++blocks;
            std::this_thread::sleep_for (std::chrono::microseconds (300));
        }
    });

    for (int round = 0; round < 6; ++round)
    {
        const auto index = round % 4;
        host.set ("oversampling", (float) index);
        EXPECT_TRUE (settledAt (index)) << "round " << round;

        processor.takeInputPeaks();
        processor.takeGainReductionPeaks();
        processor.resetLoudness();
        EXPECT_LE (processor.getShortTermLoudness(), 0.0f);
    }

    stop = true;
    audio.join();
    EXPECT_GT (blocks.load(), 6);
}
