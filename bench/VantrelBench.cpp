// Measures the processor's cost: CPU time per second of stereo audio at every oversampling
// factor, instance creation and editor opening times.

#include "processor/CorvaneAudioProcessor.h"

#include <chrono>
#include <ctime>
#include <iostream>
#include <limits>

namespace
{
    using Clock = std::chrono::steady_clock;

    double millisecondsSince (Clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
    }

    /** CPU time used by the calling thread, so a busy machine does not inflate the figures. */
    double threadCpuMilliseconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
    }

    void pump (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    void setParameter (CorvaneAudioProcessor& p, const char* id, float plainValue)
    {
        auto* parameter = p.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    }

    /** CPU milliseconds spent per second of stereo audio at 48 kHz, 512-sample blocks, with every
        other parameter at its default. */
    double cpuPerSecond (int oversamplingIndex, bool truePeak)
    {
        constexpr double rate = 48000.0;
        constexpr int blockSize = 512, seconds = 5;

        CorvaneAudioProcessor processor;
        setParameter (processor, "oversampling", (float) oversamplingIndex);
        setParameter (processor, "truePeakAware", truePeak ? 1.0f : 0.0f);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        pump (20);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);
        const int blocks = (int) (seconds * rate / blockSize);

        // Warm up: let the handshake settle.
        for (int i = 0; i < 50; ++i)
            processor.processBlock (buffer, midi);
        pump (20);

        // The least of three runs: other work on the machine only ever adds time.
        auto least = std::numeric_limits<double>::max();

        for (int run = 0; run < 3; ++run)
        {
            double total = 0.0;

            for (int b = 0; b < blocks; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < blockSize; ++i)
                        buffer.setSample (ch, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));

                const auto start = threadCpuMilliseconds();
                processor.processBlock (buffer, midi);
                total += threadCpuMilliseconds() - start;
            }

            least = std::min (least, total / seconds);
        }

        return least;
    }
}

int main()
{
    juce::ScopedJuceInitialiser_GUI juce;
    const char* factors[] = { "OFF", "2x", "4x", "8x", "16x", "32x" };

    std::cout << "Vantrel Cut benchmark (48 kHz stereo, 512-sample blocks)\n";

    {
        // The first instance decodes the shared art; later ones share it.
        auto start = Clock::now();
        auto first = std::make_unique<CorvaneAudioProcessor>();
        const auto firstMs = millisecondsSince (start);

        start = Clock::now();
        constexpr int count = 20;
        for (int i = 0; i < count; ++i)
            CorvaneAudioProcessor another;
        const auto laterMs = millisecondsSince (start) / count;

        std::cout << "instance creation, first in process: " << firstMs << " ms\n";
        std::cout << "instance creation, with art shared:  " << laterMs << " ms\n";

        start = Clock::now();
        std::unique_ptr<juce::AudioProcessorEditor> editor (first->createEditor());
        std::cout << "editor opening:                      " << millisecondsSince (start) << " ms\n";
        editor.reset();
    }

    std::cout << "\nprocessBlock cost per second of audio (ms, and % of one core; the audio thread's own time,\n"
              << "the loudness meter threads measure elsewhere)\n"
              << "oversampling | true peak off     | true peak on\n";

    for (int index = 0; index < 6; ++index)
    {
        std::cout << juce::String (factors[index]).paddedRight (' ', 12) << " |";

        for (bool truePeak : { false, true })
        {
            const auto ms = cpuPerSecond (index, truePeak);
            std::cout << ' ' << juce::String (ms, 2).paddedLeft (' ', 7) << " ms "
                      << juce::String (ms / 10.0, 2).paddedLeft (' ', 5) << " % |";
        }

        std::cout << '\n';
    }

    return 0;
}
