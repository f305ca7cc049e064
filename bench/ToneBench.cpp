// CPU cost of the weight and dither stages: every iteration processes one second of 48 kHz
// stereo audio in 512-sample blocks, so the reported CPU time is the time per second of audio.

#include "WeightStageSettings.h"
#include "dsp/DitherStage.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    juce::AudioBuffer<float> programme()
    {
        juce::AudioBuffer<float> buffer (2, (int) rate);
        juce::Random random (1);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.3f * std::sin ((float) i * 0.031f) + 0.1f * (random.nextFloat() - 0.5f));

        return buffer;
    }

    template <typename ProcessBlock>
    void runOneSecond (benchmark::State& state, ProcessBlock&& processBlock)
    {
        const auto source = programme();
        juce::AudioBuffer<float> buffer (2, (int) rate);
        juce::dsp::AudioBlock<float> all (buffer);

        for (auto _ : state)
        {
            state.PauseTiming();
            buffer.makeCopyOf (source, true);
            state.ResumeTiming();

            for (size_t start = 0; start < all.getNumSamples(); start += blockSize)
                processBlock (all.getSubBlock (start, juce::jmin ((size_t) blockSize, all.getNumSamples() - start)));

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }

    void weightStage (benchmark::State& state)
    {
        WeightStage stage;
        stage.prepare (rate, 2, blockSize);

        testing_support::applyProcessorWeightSettings (stage, 10.0f);

        // The response is in use from prepare on; the loop only makes sure of it.
        juce::AudioBuffer<float> silence (2, blockSize);
        for (int i = 0; i < 10000 && ! stage.isImpulseResponseInstalled(); ++i)
        {
            silence.clear();
            stage.process (juce::dsp::AudioBlock<float> (silence));
            juce::Thread::sleep (1);
        }

        runOneSecond (state, [&] (const juce::dsp::AudioBlock<float>& block) { stage.process (block); });
    }

    void ditherStage (benchmark::State& state)
    {
        DitherStage dither;
        dither.mode = (int) state.range (0);
        dither.prepare (rate, 2, blockSize);

        runOneSecond (state, [&] (const juce::dsp::AudioBlock<float>& block) { dither.process (block, true); });
    }
}

BENCHMARK (weightStage)->Name ("WeightStage")->Unit (benchmark::kMillisecond);
BENCHMARK (ditherStage)->Name ("DitherStage")->ArgName ("mode")->DenseRange (0, 3)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
