// Cost of loudness metering: the measurement the meter thread runs on each work block, and the
// copy into the queue that the audio thread pays for every block.

#include "dsp/LoudnessMeter.h"

#include <benchmark/benchmark.h>

namespace
{
    juce::AudioBuffer<float> noise (int channels, int samples)
    {
        juce::AudioBuffer<float> buffer (channels, samples);
        juce::Random random (1);

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

        return buffer;
    }

    /** One stereo 2048-sample work block at 48 kHz, as the meter thread measures it. */
    void measureWorkBlock (benchmark::State& state)
    {
        LoudnessMeasurement measurement;
        measurement.prepare (48000.0, 2, 2048, 20);
        const auto block = noise (2, 2048);

        for (auto _ : state)
        {
            measurement.process (block);
            benchmark::DoNotOptimize (measurement.getShortTerm());
        }

        state.SetItemsProcessed (state.iterations() * block.getNumSamples());
    }

    /** The audio thread's share: one stereo block into the queue (drained between runs). */
    void pushBlock (benchmark::State& state)
    {
        const auto blockSize = (int) state.range (0);
        auto block = noise (2, blockSize);
        LoudnessMeter meter;
        meter.prepare (48000.0, 2, blockSize, 20);
        int queued = 0;

        for (auto _ : state)
        {
            meter.pushSamples (juce::dsp::AudioBlock<float> (block));
            queued += blockSize;

            if (queued + blockSize >= 11999)
            {
                state.PauseTiming();
                meter.measureQueuedAudio();
                queued %= 2048;
                state.ResumeTiming();
            }
        }

        state.SetItemsProcessed (state.iterations() * blockSize);
    }
}

BENCHMARK (measureWorkBlock);
BENCHMARK (pushBlock)->Arg (64)->Arg (512)->Arg (4096);
BENCHMARK_MAIN();
