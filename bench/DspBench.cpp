// Cost of the limiter DSP in nanoseconds per channel-sample, for a 48 kHz stereo host: the
// limiter cores and the main stage in every mode's settings at 4x oversampling, and the
// true-peak stage at the host rate. cpu_percent is the share of one core that 48 kHz stereo
// real-time processing would take.
//
// The material peaks 3 dB over full scale with an RMS near -7 dBFS, as a loud master driven
// into the limiter; the main stage is measured 9 dB over as well, and the true-peak stage on
// the same material at 0 dBFS sample peak, as it comes out of the final clip.

#include "dsp/LimiterStage.h"
#include "LimiterModes.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int hostBlock = 512, factor = 4, channels = 2;
    constexpr double mainRate = hostRate * factor;
    constexpr int mainBlock = hostBlock * factor;

    using testing_support::LimiterMode;

    /** A second of material with a changing level, so every path of the limiter works,
        scaled to peak at peakDb. */
    juce::AudioBuffer<float> programme (int length, double rate, float peakDb)
    {
        juce::AudioBuffer<float> buffer (channels, length);
        juce::Random random (42);

        for (int i = 0; i < length; ++i)
        {
            const auto envelope = 0.6 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * i / rate);
            const auto tone = std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * i / rate);

            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, (float) (envelope * (1.5 * tone + 0.8 * (random.nextFloat() * 2.0f - 1.0f))));
        }

        buffer.applyGain (juce::Decibels::decibelsToGain (peakDb) / buffer.getMagnitude (0, length));
        return buffer;
    }

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
    }

    void reportRates (benchmark::State& state, double cpuSeconds, int blockSize, double rate)
    {
        const auto perBlock = cpuSeconds / (double) state.iterations();
        state.counters["ns_per_channel_sample"] = perBlock * 1.0e9 / (blockSize * channels);
        state.counters["cpu_percent"] = 100.0 * perBlock / (blockSize / rate);
    }

    /** Feeds the programme through process in blocks, refilling each block from the source. */
    template <typename Process>
    void runBlocks (benchmark::State& state, int blockSize, double rate, float peakDb, Process&& process)
    {
        juce::ScopedNoDenormals noDenormals;
        const auto source = programme ((int) rate, rate, peakDb);
        juce::AudioBuffer<float> work (channels, blockSize), gains (channels, blockSize);
        int position = 0;
        const auto start = threadCpuSeconds();

        for (auto _ : state)
        {
            for (int c = 0; c < channels; ++c)
                work.copyFrom (c, 0, source, c, position, blockSize);

            juce::dsp::AudioBlock<float> block (work), gainBlock (gains);
            process (block, gainBlock);
            benchmark::DoNotOptimize (work.getReadPointer (0));

            position = (position + blockSize) % (source.getNumSamples() - blockSize);
        }

        reportRates (state, threadCpuSeconds() - start, blockSize, rate);
    }

    void gainCore (benchmark::State& state, const LimiterMode* mode)
    {
        LimiterStage stage;
        testing_support::applyMainMode (stage, *mode, hostRate, mainRate);
        stage.prepare ({ mainRate, (juce::uint32) mainBlock, channels }, false);
        stage.reset();

        runBlocks (state, mainBlock, mainRate, 3.0f, [&] (auto& block, auto&)
        {
            stage.gainCore.computeBlockGains (block);
        });
    }

    void preCore (benchmark::State& state, const LimiterMode* mode)
    {
        LimiterStage stage;
        testing_support::applyMainMode (stage, *mode, hostRate, mainRate);
        stage.prepare ({ mainRate, (juce::uint32) mainBlock, channels }, false);
        stage.reset();

        runBlocks (state, mainBlock, mainRate, 3.0f, [&] (auto& block, auto& gains)
        {
            stage.preCore.process (block, mainBlock, &gains);
        });
    }

    void mainStage (benchmark::State& state, const LimiterMode* mode, float peakDb)
    {
        LimiterStage stage;
        testing_support::applyMainMode (stage, *mode, hostRate, mainRate);
        stage.prepare ({ mainRate, (juce::uint32) mainBlock, channels }, false);
        stage.reset();

        runBlocks (state, mainBlock, mainRate, peakDb, [&] (auto& block, auto& gains) { stage.process (block, gains); });
    }

    void truePeakStage (benchmark::State& state)
    {
        LimiterStage stage;
        testing_support::applyTruePeak (stage, hostRate, channels);
        stage.prepare ({ hostRate, (juce::uint32) hostBlock, channels }, true);
        stage.reset();

        runBlocks (state, hostBlock, hostRate, 0.0f, [&] (auto& block, auto&) { stage.processTruePeak (block); });
    }
}

int main (int argc, char** argv)
{
    for (const auto& mode : testing_support::limiterModes())
    {
        const juce::String name (mode.name);
        benchmark::RegisterBenchmark (("LimiterCore/gainCore/4x/" + name).toRawUTF8(), gainCore, &mode);
        benchmark::RegisterBenchmark (("LimiterCore/preCore/4x/" + name).toRawUTF8(), preCore, &mode);
        benchmark::RegisterBenchmark (("LimiterStage::process/4x/" + name).toRawUTF8(), mainStage, &mode, 3.0f);
        benchmark::RegisterBenchmark (("LimiterStage::process/4x/9dBover/" + name).toRawUTF8(), mainStage, &mode, 9.0f);
    }

    benchmark::RegisterBenchmark ("LimiterStage::processTruePeak/48kHz", truePeakStage);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
