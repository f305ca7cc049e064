// Measures the processor's cost: CPU time per second of stereo audio at every oversampling
// factor (with the defaults, and at 4x with every module at work), instance creation and editor
// construction times, and the resident memory an instance adds to this process without and with
// its editor. The editor here is built and painted off screen, as with OpenGL attached; EditorBench
// opens it in a real window (OpenGL, the host's first and later openings).

#include "ProcessMemory.h"
#include "editor/CorvaneAudioProcessorEditor.h"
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

    /** Every module in the road at full amount, shaped dither on. */
    void turnEveryModuleOn (CorvaneAudioProcessor& p)
    {
        for (const char* amount : { "weight", "balance", "softSat", "width" })
            setParameter (p, amount, 10.0f);

        setParameter (p, "ditherMode", 3.0f);
    }

    /** CPU milliseconds spent per second of stereo audio at 48 kHz, 512-sample blocks, with every
        other parameter at its default unless everyModuleOn. */
    double cpuPerSecond (int oversamplingIndex, bool truePeak, bool everyModuleOn = false)
    {
        constexpr double rate = 48000.0;
        constexpr int blockSize = 512, seconds = 5;

        CorvaneAudioProcessor processor;
        setParameter (processor, "oversampling", (float) oversamplingIndex);
        setParameter (processor, "truePeakAware", truePeak ? 1.0f : 0.0f);

        if (everyModuleOn)
            turnEveryModuleOn (processor);

        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        pump (20);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random (1);
        const int blocks = (int) (seconds * rate / blockSize);

        // Warm up: let the handshake settle and the weight stage's response load, so that the
        // real convolution is measured.
        for (int i = 0; i < 50 || (everyModuleOn && i < 10000 && ! processor.weightStage.isImpulseResponseInstalled()); ++i)
        {
            buffer.clear();
            processor.processBlock (buffer, midi);
            juce::Thread::sleep (i < 50 ? 0 : 1);
        }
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
        // Memory against this process loading nothing; the first instance makes the shared art
        // (its pixels decode when first drawn), later ones share it.
        pump (100);
        const auto nothing = ProcessMemory::now();

        auto start = Clock::now();
        auto first = std::make_unique<CorvaneAudioProcessor>();
        first->setRateAndBufferSizeDetails (48000.0, 512);
        first->prepareToPlay (48000.0, 512);
        const auto firstMs = millisecondsSince (start);
        pump (200);
        const auto instance = ProcessMemory::now();

        start = Clock::now();
        constexpr int count = 20;
        for (int i = 0; i < count; ++i)
            CorvaneAudioProcessor another;
        const auto laterMs = millisecondsSince (start) / count;

        std::cout << "instance creation, first in process: " << juce::String (firstMs, 1) << " ms (prepared)\n";
        std::cout << "instance creation, with art shared:  " << juce::String (laterMs, 1) << " ms\n";

        // The editor built and painted once at 1.0, as its first frame draws (the art decoded and
        // rescaled), then again: what later openings pay.
        auto openAndPaint = [&]
        {
            const auto begin = Clock::now();
            first->uiScale = 1.0f;
            std::unique_ptr<juce::AudioProcessorEditor> editor (first->createEditor());
            auto& panel = static_cast<CorvaneAudioProcessorEditor&> (*editor).getPanel();
            panel.setOpenGLActive (true);
            juce::ignoreUnused (panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f));
            return std::pair { millisecondsSince (begin), ProcessMemory::now() };
        };

        const auto [firstOpenMs, withEditor] = openAndPaint();
        double laterOpenMs = 0.0;
        constexpr int reopenings = 5;
        for (int i = 0; i < reopenings; ++i)
            laterOpenMs += openAndPaint().first / reopenings;

        std::cout << "editor built and painted, first:     " << juce::String (firstOpenMs, 1) << " ms\n"
                  << "editor built and painted, later:     " << juce::String (laterOpenMs, 1) << " ms (mean of " << reopenings << ")\n"
                  << "resident memory one instance adds:   " << juce::String (instance.residentMB - nothing.residentMB, 1)
                  << " MB, editor never opened (target below 40 MB); "
                  << juce::String (withEditor.residentMB - nothing.residentMB, 1) << " MB with its editor painted, peak "
                  << juce::String (ProcessMemory::now().peakMB - nothing.residentMB, 1) << " MB (no OpenGL here: EditorBench has the window)\n";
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

    const auto everything = cpuPerSecond (2, true, true);
    std::cout << "\n4x, every module on (weight, balance, soft saturation, width at 10, true peak,\n"
              << "\"Quiet\" dither): " << juce::String (everything, 2) << " ms, "
              << juce::String (everything / 10.0, 2) << " % of one core (target below 15 %)\n";

    return 0;
}
