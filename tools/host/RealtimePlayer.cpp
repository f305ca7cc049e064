/*
 * Plays the source through the host on a high-priority thread, one block per period of the
 * plug-in's sample rate. Given an output buffer, it makes one pass, writes the processed audio
 * into output at the same positions and stops at the end. Without one, it loops the source until
 * stop(). finished is set whenever run() ends.
 */
#include "RealtimePlayer.h"

#include <chrono>
#include <thread>

RealtimePlayer::RealtimePlayer (PluginHost& hostToUse, const juce::AudioBuffer<float>& sourceToPlay,
                                juce::AudioBuffer<float>* outputBuffer)
    : juce::Thread ("host audio"),
      host (hostToUse), source (sourceToPlay), output (outputBuffer),
      block (sourceToPlay.getNumChannels(), hostToUse.getBlockSize())
{
    // The output is sized to the source, so the copies by position below fit.
    if (output != nullptr)
        output->setSize (source.getNumChannels(), source.getNumSamples());
}

RealtimePlayer::~RealtimePlayer()
{
    stop();
}

void RealtimePlayer::start()
{
    finished = false;
    // finished is cleared before each start, so a second run reports its own end.
    startThread (juce::Thread::Priority::highest);
}

void RealtimePlayer::stop()
{
    stopThread (5000);
}

void RealtimePlayer::run()
{
    using Clock = std::chrono::steady_clock;

    const auto total = source.getNumSamples();
    const auto blockSize = host.getBlockSize();
    const auto rate = host.plugin().getSampleRate();
    // One block's duration, for example 512 / 48000 ≈ 10.67 ms.
    const auto period = std::chrono::duration<double> (blockSize / rate);
    const auto begin = Clock::now();
    juce::int64 blocksPlayed = 0;
    int position = 0;

    // An empty source ends at once, which also keeps the modulo by total below from dividing by
    // zero.
    if (total == 0)
    {
        finished = true;
        return;
    }

    while (! threadShouldExit())
    {
        if (position >= total)
        {
            if (output != nullptr)
                break;

            position = 0;
        }

        // The source is read round its end when looping; a single pass plays a short last block.
        const auto length = output != nullptr ? juce::jmin (blockSize, total - position) : blockSize;
        block.setSize (source.getNumChannels(), length, false, false, true);

        for (int ch = 0; ch < source.getNumChannels(); ++ch)
            for (int done = 0; done < length;)
            {
                // The copy wraps at the end of the source: with total 1000, position 800 and
                // length 512, it copies 200 samples from 800 and then 312 from 0.
                const auto from = (position + done) % total;
                const auto run = juce::jmin (length - done, total - from);
                block.copyFrom (ch, done, source, ch, from, run);
                done += run;
            }

        host.process (block);

        if (output != nullptr)
            for (int ch = 0; ch < source.getNumChannels(); ++ch)
                output->copyFrom (ch, position, block, ch, 0, length);

        position += length;
        // Each deadline is begin plus the block count times the period, so a late block does not
        // push back the ones after it; block 3 at 48 kHz is due 32 ms after begin.
        ++blocksPlayed;

        // Wait for the device's next period, as a sound card would make us.
        std::this_thread::sleep_until (begin + std::chrono::duration_cast<Clock::duration> (period * (double) blocksPlayed));
    }

    // Reached both by the break at the end of a single pass and by a stop request.
    finished = true;
}
