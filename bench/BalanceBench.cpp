// CPU time of the balance stage per second of stereo audio: the whole stage as the processor
// runs it ("balance" 10, settings written and measuring filters rebuilt every block, measuring
// for the assistant), and its analysis round trip through 42 kHz on its own.

#include "dsp/Balance.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr int blockSize = 512;

    juce::AudioBuffer<float> noise (int rate)
    {
        juce::AudioBuffer<float> buffer (2, rate);
        juce::Random random (1);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < rate; ++i)
                buffer.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

        return buffer;
    }

    /** One iteration processes one second of audio at the argument's rate, so its time is the
        CPU time per second of audio. */
    void balanceStage (benchmark::State& state)
    {
        const auto rate = (int) state.range (0);
        const auto input = noise (rate);
        auto buffer = input;

        Balance balance;
        balance.setContext (rate, 2, blockSize);

        for (auto _ : state)
        {
            buffer.makeCopyOf (input, true);
            juce::dsp::AudioBlock<float> block (buffer);

            for (int start = 0; start + blockSize <= rate; start += blockSize)
            {
                balance.amount = 0.6f;
                balance.maxCorrectionDb = 3.45f;
                balance.followerAttackSeconds = 0.021f;
                balance.followerReleaseSeconds = 0.101f;
                balance.latencySamples = (int32_t) (0.0021033f * (float) rate);
                balance.sectionQ = balance.highShelfQ = balance.analysisQ = 0.71f;
                balance.updateFilters();
                balance.targetRatios = { 0.5f, 0.487f, 0.392f, 0.25f, 0.1212f, 0.121f };
                balance.bandEnabled = { false, false, true, true, true, true };
                balance.measurementEnabled = true;
                balance.process (block.getSubBlock ((size_t) start, blockSize));
            }

            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }

    void analysisRoundTrip (benchmark::State& state)
    {
        const auto rate = (double) state.range (0);
        const juce::dsp::ProcessSpec host { rate, blockSize, 2 };

        auto buffer = noise ((int) rate);
        const juce::dsp::AudioBlock<float> whole (buffer);

        AnalysisResampler out, back;
        out.setRates (host, { 42000.0, blockSize, 2 });
        back.setRates ({ 42000.0, (juce::uint32) out.getMaximumOutputLength(), 2 }, host);

        for (auto _ : state)
            for (int start = 0; start + blockSize <= (int) rate; start += blockSize)
                benchmark::DoNotOptimize (back.process (out.process (whole.getSubBlock ((size_t) start, blockSize))).getNumSamples());
    }
}

BENCHMARK (balanceStage)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);
BENCHMARK (analysisRoundTrip)->Arg (44100)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
