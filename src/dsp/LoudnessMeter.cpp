/*
 * Carries audio from the audio thread to a loudness measurement that runs on a background thread.
 * pushSamples copies each block into a fixed ring buffer through an AbstractFifo, and each wake of
 * run drains it in work-buffer-sized blocks under the lock, publishing short-term and integrated
 * loudness as atomics. The producer never resets or empties the queue itself: it only raises
 * resetRequested or moves flushPosition forward. The consumer then prepares the measurement or
 * discards the flushed samples. In non-realtime mode pushSamples drains the queue, partial block
 * included, then measures the new block directly without queueing it.
 */
#include "LoudnessMeter.h"

namespace
{
    // Readings below -100 LUFS collapse to -300, the same value the published atomics start at and
    // fall back to when measuring fails.
    float publishable (float lufs) noexcept
    {
        return lufs < -100.0f ? -300.0f : lufs;
    }
}

LoudnessMeter::LoudnessMeter()
    : juce::Thread ("Loudness Meter Thread")
{
    // Every channel's storage is allocated here at full capacity, whatever prepare later sets
    // numChannels to; pushSamples writes silence to channels the block lacks.
    for (auto& channel : fifoBuffer)
        channel.assign ((size_t) fifoCapacity, 0.0f);
}

LoudnessMeter::~LoudnessMeter()
{
    // wait (30) wakes on the exit request and one wake measures at most a queue-full,
    // so the thread always ends on its own.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void LoudnessMeter::prepare (double newSampleRate, int newNumChannels, int maxBlockSize, int newSubBlocksPerSecond)
{
    const juce::ScopedLock sl (lock);

    sampleRate = newSampleRate;
    // Clamped to 1..2, the channels the queue storage has.
    numChannels = juce::jlimit (1, maxChannels, newNumChannels);
    subBlocksPerSecond = newSubBlocksPerSecond;

    // A mono meter works in host-sized blocks; a stereo one keeps its 2048-sample blocks.
    if (numChannels != workBuffer.getNumChannels())
        workBuffer.setSize (numChannels, juce::jmax (1, maxBlockSize));

    // The flush position is raised to everything pushed so far, so the next wake prepares a fresh
    // measurement first and then discards the old stream's queued audio.
    resetRequested = true;
    requestQueueFlush (samplesPushed);
}

void LoudnessMeter::pushSamples (const juce::dsp::AudioBlock<float>& block)
{
    const auto numSamples = (int) block.getNumSamples();

    if (nonRealtime)
    {
        const juce::ScopedNoDenormals noDenormals;
        const juce::ScopedLock sl (lock);

        // Queued audio is measured first, partial work block included, so this block follows it in
        // order; if the measurement could not be prepared the block is dropped unmeasured.
        if (! measureQueue (true))
            return;

        // The block is cut into work-buffer lengths; for example, 5000 samples with a 2048-sample
        // work buffer are measured as 2048, 2048 and 904.
        for (int start = 0; start < numSamples; start += workBuffer.getNumSamples())
        {
            const auto count = juce::jmin (numSamples - start, workBuffer.getNumSamples());

            for (int channel = 0; channel < workBuffer.getNumChannels(); ++channel)
            {
                if (channel < (int) block.getNumChannels())
                    workBuffer.copyFrom (channel, 0, block.getChannelPointer ((size_t) channel) + start, count);
                else
                    workBuffer.clear (channel, 0, count);
            }

            measureWorkBlock (count);
        }

        return;
    }

    // Empty blocks touch neither the queue nor the counters.
    if (numSamples == 0)
        return;

    const auto pushedBefore = samplesPushed.load();

    // On overflow the block is dropped without advancing samplesPushed, and a flush up to
    // pushedBefore makes the consumer throw away all audio queued before it.
    if (numSamples >= fifo.getFreeSpace())
    {
        requestQueueFlush (pushedBefore);
        return;
    }

    int start1, size1, start2, size2;
    // The write region may wrap past the end of the ring, so it comes as two spans; size2 is zero
    // when it does not wrap.
    fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

    for (size_t channel = 0; channel < fifoBuffer.size(); ++channel)
    {
        auto* destination = fifoBuffer[channel].data();

        if (channel < block.getNumChannels())
        {
            const auto* source = block.getChannelPointer (channel);
            juce::FloatVectorOperations::copy (destination + start1, source, size1);
            juce::FloatVectorOperations::copy (destination + start2, source + size1, size2);
        }
        else
        {
            juce::FloatVectorOperations::clear (destination + start1, size1);
            juce::FloatVectorOperations::clear (destination + start2, size2);
        }
    }

    // Committed before samplesPushed moves, so the consumer never sees a flush position ahead of
    // the samples it can read.
    fifo.finishedWrite (size1 + size2);
    samplesPushed = pushedBefore + numSamples;
}

void LoudnessMeter::run()
{
    const juce::ScopedNoDenormals noDenormals;

    while (! threadShouldExit())
    {
        measureQueuedAudio();
        wait (30);
    }
}

void LoudnessMeter::measureQueuedAudio()
{
    const juce::ScopedNoDenormals noDenormals;
    const juce::ScopedLock sl (lock);
    measureQueue (false);
}

bool LoudnessMeter::measureQueue (bool includePartialWorkBlock)
{
    // Cleared before resetting, so a request raised meanwhile waits for the next wake.
    if (resetRequested.exchange (false))
    {
        try
        {
            // Sized for the work blocks it is handed, so measuring them never reallocates.
            measurement.prepare (sampleRate, numChannels, workBuffer.getNumSamples(), subBlocksPerSecond);
        }
        catch (...)
        {
            // Half-prepared: measure nothing until a later wake prepares it whole.
            resetRequested = true;
            return false;
        }
    }

    const auto workSize = workBuffer.getNumSamples();

    for (;;)
    {
        discardFlushedAudio();

        const auto ready = fifo.getNumReady();
        // Real-time wakes measure only full work blocks; offline draining takes whatever is ready,
        // up to one work block. With 3000 ready and 2048-sample blocks, a wake measures 2048 and
        // leaves 952, while the offline path measures 2048 then 952.
        const auto count = includePartialWorkBlock ? juce::jmin (ready, workSize) : workSize;

        // A zero count ends an offline drain on an empty queue; ready < count ends a real-time
        // wake short of a full block.
        if (count == 0 || ready < count)
            return true;

        int start1, size1, start2, size2;
        fifo.prepareToRead (count, start1, size1, start2, size2);

        for (int channel = 0; channel < workBuffer.getNumChannels(); ++channel)
        {
            const auto* source = fifoBuffer[(size_t) channel].data();
            workBuffer.copyFrom (channel, 0, source + start1, size1);
            workBuffer.copyFrom (channel, size1, source + start2, size2);
        }

        fifo.finishedRead (count);
        // samplesTaken counts removed samples in the same stream positions as samplesPushed, so
        // discardFlushedAudio can compare it with flushPosition.
        samplesTaken += count;
        measureWorkBlock (count);
    }
}

void LoudnessMeter::measureWorkBlock (int numSamples)
{
    // A view over the first numSamples of each work channel, so a short final block is measured at
    // its real length.
    const juce::AudioBuffer<float> block (workBuffer.getArrayOfWritePointers(), workBuffer.getNumChannels(), numSamples);

    try
    {
        measurement.process (block);
        shortTermLoudness = publishable (measurement.getShortTerm());
        integratedLoudness = publishable (measurement.getIntegrated());
    }
    catch (...)
    {
        // On failure both readings drop to the floor rather than keeping stale values.
        shortTermLoudness = -300.0f;
        integratedLoudness = -300.0f;
    }
}

void LoudnessMeter::discardFlushedAudio()
{
    // Limited to what is ready; when the flush lies behind what was already taken the difference
    // is negative and nothing is discarded.
    const auto toDiscard = juce::jmin ((juce::int64) fifo.getNumReady(), flushPosition.load() - samplesTaken);

    if (toDiscard > 0)
    {
        fifo.finishedRead ((int) toDiscard);
        samplesTaken += toDiscard;
    }
}

void LoudnessMeter::requestQueueFlush (juce::int64 upToSamplesPushed) noexcept
{
    // flushPosition only moves forward: the compare-exchange retries until it stores the larger
    // target or finds a value already at or past it, so concurrent requests keep the furthest.
    auto current = flushPosition.load();

    while (current < upToSamplesPushed && ! flushPosition.compare_exchange_weak (current, upToSamplesPushed))
    {
    }
}
