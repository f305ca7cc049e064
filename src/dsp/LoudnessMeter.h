#pragma once

#include "LoudnessMeasurement.h"

#include <juce_dsp/juce_dsp.h>
#include <array>
#include <vector>

/** Measures loudness on its own thread, fed from the audio thread through a lock-free
    single-producer single-consumer queue.

    The audio thread calls pushSamples for every block; the thread wakes every 30 ms, measures the
    queued audio in work blocks and publishes the results as atomics any thread may read.

    Offline renders: while the owner has called setNonRealtime (true), pushSamples measures on the
    calling thread instead, after whatever was still queued, so no block is ever dropped and the
    integrated value covers the whole programme. That path takes the meter's lock and may wait for
    the meter thread's current wake; it is only for hosts that render faster than real time.
*/
class LoudnessMeter : public juce::Thread
{
public:
    LoudnessMeter();

    /** Stops the thread, waiting for its current wake to finish; it is never killed. */
    ~LoudnessMeter() override;

    /** Stores the stream's format and asks for a new measurement and an emptied queue.
        Call it off the audio thread, before the first push. */
    void prepare (double sampleRate, int numChannels, int maxBlockSize, int subBlocksPerSecond);

    /** Audio thread. In real time it only copies the block into the queue: no allocation, lock or
        wait. A block that does not fit is dropped, and the audio queued before it is discarded. */
    void pushSamples (const juce::dsp::AudioBlock<float>& block);

    /** Tells the meter whether the host renders offline; the owner forwards its own flag. */
    void setNonRealtime (bool isNonRealtime) noexcept  { nonRealtime = isNonRealtime; }

    /** One wake of the meter thread: honours a reset request, then measures every complete work
        block in the queue. The thread calls it every 30 ms; without a running thread an owner
        may call it itself. */
    void measureQueuedAudio();

    void run() override;

    std::atomic<float> shortTermLoudness { -300.0f };
    std::atomic<float> integratedLoudness { -300.0f };
    std::atomic<bool> resetRequested { false };

    LoudnessMeasurement measurement;

private:
    static constexpr int fifoCapacity = 12000;
    static constexpr int maxChannels = 2;

    /** Under the lock; false while the measurement could not be prepared. */
    bool measureQueue (bool includePartialWorkBlock);
    void measureWorkBlock (int numSamples);
    void discardFlushedAudio();
    void requestQueueFlush (juce::int64 upToSamplesPushed) noexcept;

    juce::AbstractFifo fifo { fifoCapacity };
    juce::AudioBuffer<float> workBuffer { maxChannels, 2048 };

    // Allocated once for the largest channel count, so neither side ever sees it re-sized;
    // plain storage, since the producer and the consumer touch it at the same time.
    std::array<std::vector<float>, maxChannels> fifoBuffer;

    // A flush is a position in the stream of pushed samples: the consumer discards everything
    // pushed before it, which is only ever audio already committed to the queue.
    std::atomic<juce::int64> samplesPushed { 0 }, flushPosition { 0 };
    juce::int64 samplesTaken = 0;

    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> numChannels { 2 }, subBlocksPerSecond { 20 };
    std::atomic<bool> nonRealtime { false };

    // Guards the measurement, the work buffer and the consumer's side of the queue.
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessMeter)
};
