#include "AllocationCounter.h"
#include "AudioTestSignals.h"
#include "dsp/LoudnessMeter.h"

#include <gtest/gtest.h>
#include <chrono>
#include <thread>

using testing_support::Programme;
using testing_support::section;

namespace
{
    void push (LoudnessMeter& meter, const juce::AudioBuffer<float>& audio, int start, int length)
    {
        auto view = section (audio, start, length);
        meter.pushSamples (juce::dsp::AudioBlock<float> (view));
    }

    /** What the meter should publish after measuring exactly this stretch of audio. */
    std::pair<float, float> expectedAfter (double rate, const juce::AudioBuffer<float>& audio, int start, int length)
    {
        LoudnessMeasurement measurement;
        measurement.prepare (rate, audio.getNumChannels(), 512, 20);
        measurement.process (section (audio, start, length));

        const auto published = [] (float lufs) { return lufs < -100.0f ? -300.0f : lufs; };
        return { published (measurement.getShortTerm()), published (measurement.getIntegrated()) };
    }

    std::pair<float, float> publishedBy (const LoudnessMeter& meter)
    {
        return { meter.shortTermLoudness.load(), meter.integratedLoudness.load() };
    }

    const std::pair<float, float> noValues { -300.0f, -300.0f };

    bool waitFor (const std::function<bool()>& condition, int timeoutMs = 3000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (2);
        }

        return true;
    }
}

// Queue storage holds 12000 samples per channel with one slot kept free.
TEST (LoudnessMeter, QueueTakesBlocksUpTo11998Samples)
{
    const auto audio = Programme (48000.0, 2).tone (-20.0, 0.5).build();
    LoudnessMeter meter;
    meter.prepare (48000.0, 2, 512, 20);

    push (meter, audio, 0, 11999);
    meter.measureQueuedAudio();
    EXPECT_EQ (publishedBy (meter), noValues);

    push (meter, audio, 0, 11998);
    meter.measureQueuedAudio();
    EXPECT_EQ (publishedBy (meter), expectedAfter (48000.0, audio, 0, 5 * 2048));  // whole work blocks only
}

TEST (LoudnessMeter, OverflowDiscardsWhatWasQueuedAndKeepsWhatFollows)
{
    const auto loud = Programme (48000.0, 2).tone (-10.0, 0.5).build();
    const auto quiet = Programme (48000.0, 2).tone (-30.0, 0.5).build();
    LoudnessMeter meter;
    meter.prepare (48000.0, 2, 512, 20);

    push (meter, loud, 0, 6000);
    push (meter, loud, 6000, 6000);  // 5999 free: dropped
    push (meter, quiet, 0, 4096);
    meter.measureQueuedAudio();

    EXPECT_EQ (publishedBy (meter), expectedAfter (48000.0, quiet, 0, 4096));
}

TEST (LoudnessMeter, QueuedAudioMeasuresTheSameWhateverTheHostBlockSize)
{
    juce::Random random (11);
    const auto whole = Programme (48000.0, 2).noise (0.3, 2.0, random).tone (-14.0, 4.0, 440.0).build();
    const auto audio = section (whole, 0, 2048 * 140);  // whole work blocks: none left waiting
    const auto expected = expectedAfter (48000.0, audio, 0, audio.getNumSamples());
    ASSERT_GT (expected.second, -100.0f);

    for (auto blockSize : { 1, 37, 2048, 8192 })
    {
        SCOPED_TRACE (blockSize);
        LoudnessMeter meter;
        meter.prepare (48000.0, 2, blockSize, 20);

        testing_support::feedInBlocks (audio, blockSize, [&] (auto block) { meter.pushSamples (juce::dsp::AudioBlock<float> (block)); },
                                       [&] (int) { meter.measureQueuedAudio(); });

        EXPECT_EQ (publishedBy (meter), expected);
    }
}

// An offline render may run far ahead of the meter thread, with blocks no queue could hold.
TEST (LoudnessMeter, OfflineRenderMeasuresEveryBlockInOrder)
{
    juce::Random random (5);
    const auto audio = Programme (48000.0, 2).tone (-18.0, 3.0).noise (0.5, 4.0, random).tone (-30.0, 3.0).build();
    LoudnessMeter meter;
    meter.prepare (48000.0, 2, 16384, 20);

    push (meter, audio, 0, 3000);  // still queued when the render starts
    meter.setNonRealtime (true);

    for (int start = 3000; start < audio.getNumSamples(); start += 16384)
        push (meter, audio, start, juce::jmin (16384, audio.getNumSamples() - start));

    EXPECT_EQ (publishedBy (meter), expectedAfter (48000.0, audio, 0, audio.getNumSamples()));
}

// Offline, the measuring happens on the audio thread: work blocks larger than the host block
// must fit the measurement as prepared.
TEST (LoudnessMeter, OfflinePushesAllocateNothingOnceTheMeasurementIsPrepared)
{
    const auto audio = Programme (48000.0, 2).tone (-18.0, 1.0).build();
    LoudnessMeter meter;
    meter.prepare (48000.0, 2, 512, 20);
    meter.measureQueuedAudio();  // a wake of the meter thread prepares the measurement
    meter.setNonRealtime (true);

    testing_support::ScopedAllocationCounter counter;
    push (meter, audio, 0, 2 * 2048 + 256);  // under 100 ms: no gating block, no histogram bin
    EXPECT_EQ (counter.count(), 0);
}

TEST (LoudnessMeter, ValuesBelowMinus100LufsArePublishedAsNoValue)
{
    for (auto level : { -100.6, -99.4 })
    {
        SCOPED_TRACE (level);
        auto audio = Programme (48000.0, 2).tone (level, 4.0).build();
        LoudnessMeter meter;
        meter.prepare (48000.0, 2, 512, 20);
        meter.setNonRealtime (true);
        meter.pushSamples (juce::dsp::AudioBlock<float> (audio));

        if (level < -100.0)
            EXPECT_EQ (meter.shortTermLoudness.load(), -300.0f);
        else
            EXPECT_NEAR (meter.shortTermLoudness.load(), level, 0.1);

        EXPECT_EQ (meter.integratedLoudness.load(), -300.0f);  // below the absolute gate
    }
}

// A stereo meter works in 2048-sample blocks; a mono one in blocks of the maximum block size,
// re-sized only when the channel count changes.
TEST (LoudnessMeter, WorkBlockFollowsTheChannelCount)
{
    struct Preparation { int channels, maxBlockSize; };
    struct Case { std::vector<Preparation> preparations; int workBlock; };

    // At 2 kHz a sub-block is 100 samples, so the first measured work block gives a value.
    const Case cases[] = {
        { { { 2, 512 } }, 2048 },
        { { { 1, 512 } }, 512 },
        { { { 1, 1024 }, { 1, 256 } }, 1024 },
        { { { 2, 512 }, { 1, 300 } }, 300 },
        { { { 1, 300 }, { 2, 700 } }, 700 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.workBlock);
        LoudnessMeter meter;
        for (const auto& p : c.preparations)
            meter.prepare (2000.0, p.channels, p.maxBlockSize, 20);

        const auto audio = Programme (2000.0, c.preparations.back().channels).tone (-20.0, 2.0, 100.0).build();

        push (meter, audio, 0, c.workBlock - 1);
        meter.measureQueuedAudio();
        EXPECT_EQ (publishedBy (meter), noValues);

        push (meter, audio, c.workBlock - 1, 1);
        meter.measureQueuedAudio();
        EXPECT_GT (meter.shortTermLoudness.load(), -100.0f);
    }
}

TEST (LoudnessMeter, ThreadPublishesAndRestartsOnRequest)
{
    const auto audio = Programme (48000.0, 2).tone (-20.0, 0.5).build();
    LoudnessMeter meter;
    meter.prepare (48000.0, 2, 512, 20);
    meter.startThread (juce::Thread::Priority::normal);

    const auto afterFiveWorkBlocks = expectedAfter (48000.0, audio, 0, 5 * 2048);
    ASSERT_GT (afterFiveWorkBlocks.second, -100.0f);

    push (meter, audio, 0, 11998);
    ASSERT_TRUE (waitFor ([&] { return publishedBy (meter) == afterFiveWorkBlocks; }));

    // The next work block after the request is measured from scratch: too short for any value.
    meter.resetRequested = true;
    push (meter, audio, 11998, 2048);
    EXPECT_TRUE (waitFor ([&] { return publishedBy (meter) == noValues; }));
}

TEST (LoudnessMeter, DestroyingARunningMeterReturnsPromptly)
{
    const auto audio = Programme (48000.0, 2).tone (-20.0, 0.2).build();
    auto meter = std::make_unique<LoudnessMeter>();
    meter->prepare (48000.0, 2, 512, 20);
    meter->startThread (juce::Thread::Priority::normal);
    push (*meter, audio, 0, audio.getNumSamples());
    juce::Thread::sleep (45);  // inside its 30 ms wait, or just woken

    const auto start = std::chrono::steady_clock::now();
    meter.reset();
    const auto elapsed = std::chrono::steady_clock::now() - start;

    // About one wake at most; the bound only has to tell that apart from a 4 s stop time-out.
    EXPECT_LT (elapsed, std::chrono::milliseconds (1000));
}

// Every thread that touches a meter at the same time: run this one under ThreadSanitizer too.
TEST (LoudnessMeter, PreparePushAndRunAtOnceStaySafe)
{
    juce::Random random (9);
    auto audio = Programme (48000.0, 2).noise (0.7, 1.0, random).build();
    for (int i = 0; i < audio.getNumSamples(); i += 1001)
        audio.setSample (i % 2, i, std::numeric_limits<float>::quiet_NaN());

    LoudnessMeter meter;
    meter.prepare (48000.0, 2, 1024, 20);
    meter.startThread (juce::Thread::Priority::normal);

    std::atomic<bool> valuesValid { true };
    const auto checkPublished = [&]
    {
        for (auto value : { meter.shortTermLoudness.load(), meter.integratedLoudness.load() })
            if (! (value == -300.0f || (value >= -100.0f && value < 20.0f)))
                valuesValid = false;
    };

    std::thread audioThread ([&]
    {
        juce::Random sizes (1);
        for (int i = 0; i < 3000; ++i)
        {
            const auto length = 1 + sizes.nextInt (1024);
            push (meter, audio, sizes.nextInt (audio.getNumSamples() - length), length);

            if (i % 400 == 0)
                meter.setNonRealtime (i % 800 == 0);
            if (i % 16 == 0)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    std::thread ownerThread ([&]
    {
        const double rates[] = { 44100.0, 48000.0, 96000.0 };
        for (int i = 0; i < 150; ++i)
        {
            meter.prepare (rates[i % 3], 1 + i % 2, 128 + 97 * (i % 11), 20);
            meter.resetRequested = true;
            checkPublished();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    audioThread.join();
    ownerThread.join();
    meter.stopThread (2000);
    checkPublished();
    EXPECT_TRUE (valuesValid);
}
