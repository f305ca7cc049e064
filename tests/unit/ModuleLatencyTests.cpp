#include "ProcessorTestHost.h"

using testing_support::peakIndex;
using testing_support::pumpUntil;

namespace
{
    struct RoadCase
    {
        double rate;
        int oversamplingIndex, channels;
        int weightLatency, balanceLatency;  // what each module adds at this rate
    };

    void PrintTo (const RoadCase& c, std::ostream* os)
    {
        *os << c.rate << " Hz, index " << c.oversamplingIndex << ", " << c.channels << " channel(s)";
    }

    /** A module switch, and the value of it that takes the module out of the road. */
    struct ModuleSwitch
    {
        const char* id;
        float outOfRoad, inRoad;
    };

    constexpr ModuleSwitch weightSwitch { "weightBypassed", 1.0f, 0.0f };
    constexpr ModuleSwitch balanceSwitch { "balanceBypassed", 1.0f, 0.0f };
    constexpr ModuleSwitch truePeakSwitch { "truePeakAware", 0.0f, 1.0f };
    constexpr ModuleSwitch softSatSwitch { "softSatBypassed", 1.0f, 0.0f };
    constexpr ModuleSwitch widthSwitch { "widthBypassed", 1.0f, 0.0f };

    constexpr int blockSize = 256;
}

class ModuleLatency : public MessageLoopTest, public ::testing::WithParamInterface<RoadCase>
{
protected:
    CorvaneAudioProcessor processor;
    ProcessorTestHost host { processor };

    /** Every module in the road and audibly at work. */
    void prepareWithEveryModuleOn()
    {
        const auto c = GetParam();
        host.set ("oversampling", (float) c.oversamplingIndex);

        for (const auto& module : { weightSwitch, balanceSwitch, truePeakSwitch, softSatSwitch, widthSwitch })
            host.set (module.id, module.inRoad);

        for (const char* amount : { "weight", "balance", "softSat", "width" })
            host.set (amount, 10.0f);

        host.set ("ditherMode", 3.0f);
        host.prepareAndResume (c.rate, blockSize, c.channels);
        waitForWeightResponse();
    }

    /** JUCE's convolution installs its response asynchronously while blocks run: until then the
        weight path is not the one whose alignment is checked. */
    void waitForWeightResponse()
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;

        while (! processor.weightStage.isImpulseResponseInstalled() && juce::Time::getMillisecondCounter() < deadline)
        {
            host.processSilence (1, blockSize);
            juce::Thread::sleep (1);
        }

        ASSERT_TRUE (processor.weightStage.isImpulseResponseInstalled());
    }

    /** Flips a switch in real time and lets the latency handshake report the new figure. */
    void flip (const ModuleSwitch& module, float value)
    {
        host.set (module.id, value);
        host.processSilence (2, blockSize);
        ASSERT_TRUE (pumpUntil ([this] { return ! processor.latencyChangePending && ! processor.isSuspended(); }, 5000));
        ASSERT_EQ (processor.getLatencySamples(), processor.computeLatencySamples());
    }

    /** A quiet impulse (positive left, negative right when stereo) must come out exactly at the
        reported latency on every channel. */
    void expectImpulseAtReportedLatency (const juce::String& context)
    {
        // Let the fade-in after the handshake and any earlier signal die away first.
        host.processSilence (8192 / blockSize, blockSize);

        const auto channels = processor.getTotalNumOutputChannels();
        const auto latency = processor.getLatencySamples();
        constexpr int at = 101;
        juce::AudioBuffer<float> impulse (channels, at + latency + 4 * blockSize);
        impulse.clear();

        for (int ch = 0; ch < channels; ++ch)
            impulse.setSample (ch, at, ch == 0 ? 0.25f : -0.25f);

        const auto out = host.render (impulse, blockSize);

        for (int ch = 0; ch < channels; ++ch)
        {
            EXPECT_EQ (peakIndex (out, ch), at + latency) << context << ", channel " << ch;
            EXPECT_GT (std::abs (out.getSample (ch, at + latency)), 0.2f) << context << ", channel " << ch;
        }
    }
};

// Taking a module out of the road lowers the reported latency by exactly that module's own delay
// and putting it back restores it; the audio stays aligned with the report throughout. Modules
// without latency change nothing.
TEST_P (ModuleLatency, EachModuleAddsExactlyItsOwnLatency)
{
    const auto c = GetParam();
    prepareWithEveryModuleOn();

    const auto full = processor.getLatencySamples();
    ASSERT_EQ (full, processor.computeLatencySamples());
    expectImpulseAtReportedLatency ("every module on");

    const auto truePeakLatency = processor.truePeakLimiter.lookaheadSamples
                               + juce::roundToInt (processor.truePeakLimiter.oversampler.getLatencyInSamples());
    ASSERT_GT (truePeakLatency, 0);

    const std::pair<ModuleSwitch, int> modules[] = { { weightSwitch, c.weightLatency },
                                                     { balanceSwitch, c.balanceLatency },
                                                     { truePeakSwitch, truePeakLatency },
                                                     { softSatSwitch, 0 },
                                                     { widthSwitch, 0 } };

    for (const auto& [module, ownLatency] : modules)
    {
        const juce::String name (module.id);

        flip (module, module.outOfRoad);
        EXPECT_EQ (processor.getLatencySamples(), full - ownLatency) << name << " out";
        expectImpulseAtReportedLatency (name + " out");

        flip (module, module.inRoad);
        EXPECT_EQ (processor.getLatencySamples(), full) << name << " back in";
        expectImpulseAtReportedLatency (name + " back in");
    }

    // All three latent modules out at once leave only the oversampler and the main limiter.
    for (const auto& module : { weightSwitch, balanceSwitch, truePeakSwitch })
        flip (module, module.outOfRoad);

    EXPECT_EQ (processor.getLatencySamples(), full - c.weightLatency - c.balanceLatency - truePeakLatency);
    expectImpulseAtReportedLatency ("weight, balance and true peak out");
}

INSTANTIATE_TEST_SUITE_P (RatesAndFactors, ModuleLatency,
                          ::testing::Values (RoadCase { 48000.0, 0, 2, 236, 100 }, RoadCase { 44100.0, 2, 2, 236, 92 },
                                             RoadCase { 96000.0, 1, 2, 257, 201 }, RoadCase { 48000.0, 2, 1, 236, 100 },
                                             RoadCase { 32000.0, 0, 2, 236, 67 }));
