/*
 * Drives the processor through ProcessorTestHost and checks what its processing path promises. The
 * promises covered are: the reported latency matches the measured delay of an impulse in every
 * mode and oversampling factor; a bypassed signal is the input delayed exactly; oversized,
 * mismatched or non-finite blocks are handled predictably; the meters and loudness readouts follow
 * take, reset and transport rules; and real-time blocks do not allocate. Helpers in the anonymous
 * namespaces do most of the work. They build processors for each mode and factor combination, run
 * oversampling switches through the message-loop handshake, and measure an impulse's delay. Each
 * test builds its own processor, or uses the fixture's, so no state leaks between tests.
 */
#include "AllocationCounter.h"
#include "ProcessorTestHost.h"

using testing_support::noise;
using testing_support::peakIndex;

namespace
{
    // Indexed by the modeChoice value 0 to 5, so the order must match the mode indices. It is used
    // only to label failure messages.
    const char* const modeNames[] = { "Clean", "Open", "Vivid", "Vibrant", "Hot", "Striking" };

    /** Sends a quiet impulse (positive left, negative right) and returns how many samples later
        its largest output sample comes out on each channel. */
    std::pair<int, int> impulseDelay (ProcessorTestHost& host, int blockSize)
    {
        // Let the start-up fade-in and any earlier signal pass first.
        host.processSilence (juce::jmax (4, 8192 / blockSize), blockSize);

        // The delay is the peak index minus this position, so the result does not depend on which
        // offset is chosen.
        const auto offset = 37;
        // The buffer is long enough to hold the impulse, the reported latency and four more
        // blocks, so the delayed peak always falls inside the output. For example, latency 100 and
        // block 256 give 37 + 100 + 1024 = 1161 samples.
        const auto length = offset + host.processor.getLatencySamples() + 4 * blockSize;
        juce::AudioBuffer<float> impulse (2, length);
        impulse.clear();
        // Opposite signs on the two channels let the checks below catch swapped channels as well
        // as a wrong delay.
        impulse.setSample (0, offset, 0.25f);
        impulse.setSample (1, offset, -0.25f);

        // A delay of whole samples keeps the impulse in one sample; a fractional one smears it.
        const auto out = host.render (impulse, blockSize);
        // The peak must keep at least 0.2 of the 0.25 impulse. If a fractional delay spreads it
        // over neighbouring samples, the test fails here instead of reporting a misleading peak
        // index.
        EXPECT_GT (out.getSample (0, peakIndex (out, 0)), 0.2f);
        EXPECT_LT (out.getSample (1, peakIndex (out, 1)), -0.2f);
        return { peakIndex (out, 0) - offset, peakIndex (out, 1) - offset };
    }

    // Checks that the latency the processor reports equals its own recomputation, equals the
    // measured impulse delay on both channels, and is not about to change.
    void expectLatencyTruth (ProcessorTestHost& host, int blockSize, const juce::String& context)
    {
        const auto reported = host.processor.getLatencySamples();
        EXPECT_EQ (reported, host.processor.computeLatencySamples()) << context;

        const auto delay = impulseDelay (host, blockSize);
        EXPECT_EQ (delay.first, reported) << context;
        EXPECT_EQ (delay.second, reported) << context;
        // A pending latency change would mean the reported figure is about to move, so matching it
        // now would prove nothing about the settled state.
        EXPECT_FALSE (host.processor.latencyChangePending.load()) << context;
    }

    /** Runs a check on a fresh processor, prepared at 48 kHz, in every mode at OFF, 2x, 4x and 8x. */
    template <typename Setup, typename Check>
    void forEveryModeAndFactor (int blockSize, Setup&& setup, Check&& check)
    {
        // Six modes, matching modeNames. The inner loop covers oversampling indexes 0 to 3.
        for (int mode = 0; mode < 6; ++mode)
        {
            for (int index = 0; index < 4; ++index)
            {
                // A fresh processor and host for every combination keeps earlier settings and
                // signal history out of each run.
                CorvaneAudioProcessor processor;
                ProcessorTestHost host (processor);
                host.set ("modeChoice", (float) mode);
                host.set ("oversampling", (float) index);
                // Setup runs after mode and factor are set but before preparation, so any
                // parameters it changes are in force when the processor is prepared.
                setup (host, mode, index);
                host.prepareAndResume (48000.0, blockSize);

                check (host, juce::String (modeNames[mode]) + " at index " + juce::String (index));
            }
        }
    }

    /** Applies a changed oversampling choice through the real-time handshake. */
    bool switchOversampling (ProcessorTestHost& host, int index, int blockSize)
    {
        host.set ("oversampling", (float) index);
        host.processSilence (2, blockSize);
        return testing_support::pumpUntil ([&host, index]
        {
            auto& p = host.processor;
            return p.oversamplingIndex == index && ! p.oversamplingChangePending && ! p.latencyChangePending && ! p.isSuspended();
        });
    }
}

// Fixture with one processor and a host bound to it. Tests that need a second, reference processor
// create it locally.
class ProcessingRoadTest : public MessageLoopTest
{
protected:
    CorvaneAudioProcessor processor;
    // Declared after processor because members are initialised in declaration order and the host
    // takes the processor by reference.
    ProcessorTestHost host { processor };
};

TEST_F (ProcessingRoadTest, ImpulseArrivesAtTheReportedLatencyInEveryModeAndFactor)
{
    // Runs the whole mode and factor grid twice, with true-peak awareness off and on, because that
    // setting is applied before preparation and may change the reported latency.
    for (const auto truePeak : { false, true })
    {
        const auto setTruePeak = [truePeak] (ProcessorTestHost& h, int, int) { h.set ("truePeakAware", truePeak ? 1.0f : 0.0f); };

        forEveryModeAndFactor (256, setTruePeak, [truePeak] (ProcessorTestHost& h, const juce::String& context)
        {
            expectLatencyTruth (h, 256, context + (truePeak ? ", true peak on" : ""));
        });
    }
}

TEST_F (ProcessingRoadTest, LatencyStaysTrueAfterEveryRePreparation)
{
    // The first preparation already starts at a non-zero factor, so the switches below move both
    // up and down.
    host.set ("oversampling", 2.0f);
    host.prepareAndResume (48000.0, 256);
    expectLatencyTruth (host, 256, "first preparation");

    // Indexes 1, 3 and 0 visit every other factor through the real-time handshake and end with
    // oversampling off.
    for (int index : { 1, 3, 0 })
    {
        ASSERT_TRUE (switchOversampling (host, index, 256));
        expectLatencyTruth (host, 256, "after a switch to index " + juce::String (index));
    }

    host.set ("modeChoice", 4.0f);
    host.processSilence (2, 256);
    // A mode change can also move the latency, so the test waits for that change to be applied
    // before measuring.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! processor.latencyChangePending && ! processor.isSuspended(); }));
    expectLatencyTruth (host, 256, "after a mode change");

    // A new rate and a block size of 333, which is not a power of two, check the figure after a
    // full re-preparation.
    host.prepare (96000.0, 333);
    expectLatencyTruth (host, 333, "after preparing at 96 kHz");

    // No message loop is pumped in offline mode, so the switch must be completed inside the
    // processed blocks for expectLatencyTruth to find nothing pending.
    host.offline = true;
    host.processSilence (1, 333);
    host.set ("oversampling", 3.0f);
    host.processSilence (1, 333);
    expectLatencyTruth (host, 333, "after an offline switch");

    // A bounce at the forced 32x, switched by setNonRealtime alone, and back.
    host.offline = false;
    host.processSilence (1, 333);
    // With this flag set, going offline alone forces index 5. Returning to real time restores the
    // chosen index 3, as the two assertions show.
    processor.maxOversamplingOfflineOn = true;
    host.offline = true;
    host.processSilence (1, 333);
    ASSERT_EQ (processor.oversamplingIndex.load(), 5);
    expectLatencyTruth (host, 333, "entering a bounce at 32x");

    host.offline = false;
    host.processSilence (1, 333);
    ASSERT_EQ (processor.oversamplingIndex.load(), 3);
    expectLatencyTruth (host, 333, "leaving the bounce");
}

TEST_F (ProcessingRoadTest, BypassedOutputIsTheDelayedInputBitForBit)
{
    const auto input = noise (2, 24000, 0.9f, 5);
    // Switches after 40 blocks of 128 samples, at sample 5120.
    const auto switchAt = 128 * 40;

    const auto hotWithTruePeakAtOddFactors = [] (ProcessorTestHost& h, int, int index)
    {
        // A threshold of 6 makes the processed signal differ from the input before the bypass.
        // True-peak awareness is on at the odd indexes, 2x and 8x.
        h.set ("threshold", 6.0f);
        h.set ("truePeakAware", (float) (index % 2));
    };

    forEveryModeAndFactor (128, hotWithTruePeakAtOddFactors, [&] (ProcessorTestHost& h, const juce::String& context)
    {
        // Rendered in place, in two slices of one copy, with the bypass switched between them.
        auto output = input;
        const auto renderInPlace = [&h, &output] (int start, int end)
        {
            for (int i = start; i < end; i += 128)
            {
                // Wraps output's channel pointers from sample i, so processing writes straight
                // back into output. The last block is shortened to what remains.
                juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, i, juce::jmin (128, end - i));
                h.process (block);
            }
        };

        renderInPlace (0, switchAt);
        h.set ("globalBypassed", 1.0f);
        renderInPlace (switchAt, output.getNumSamples());

        const auto latency = h.processor.getLatencySamples();
        // The comparison starts after 15 ms of crossfade (720 samples at 48 kHz) plus one block:
        // 5120 + 720 + 128 = 5968.
        const auto settled = switchAt + (int) (0.015 * 48000.0) + 128;
        int mismatches = 0;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = settled; i < output.getNumSamples(); ++i)
                mismatches += output.getSample (ch, i) != input.getSample (ch, i - latency) ? 1 : 0;

        EXPECT_EQ (mismatches, 0) << context << ", latency " << latency;

        // Halfway through the crossfade neither signal is heard alone.
        const auto middle = switchAt + (int) (0.0075 * 48000.0);
        EXPECT_NE (output.getSample (0, middle), input.getSample (0, middle - latency)) << context;
    });
}

TEST_F (ProcessingRoadTest, OversizedBlocksRunInPreparedPieces)
{
    CorvaneAudioProcessor reference;
    ProcessorTestHost referenceHost (reference);

    // Both processors get identical settings and a 64-sample preparation, so any difference comes
    // only from how blocks are delivered.
    for (auto* h : { &host, &referenceHost })
    {
        h->set ("threshold", 9.0f);
        h->prepareAndResume (44100.0, 64);
    }

    const auto input = noise (2, 4000, 0.8f);
    // Blocks of 1000 exceed the prepared 64, so the processor must split them itself.
    const auto chunked = host.render (input, 1000);

    // The same pieces, handed over one by one.
    auto pieces = input;
    for (int start = 0; start < pieces.getNumSamples(); start += 1000)
    {
        juce::AudioBuffer<float> block (pieces.getArrayOfWritePointers(), 2, start, juce::jmin (1000, pieces.getNumSamples() - start));
        // The reference receives each 1000-sample piece as 64-sample blocks. The result is copied
        // back into the piece, so pieces holds the reference output in order.
        const auto done = referenceHost.render (block, 64);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, done, ch, 0, done.getNumSamples());
    }

    // Equality must be exact, sample for sample, so the internal splitting must match 64-sample
    // processing exactly.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (chunked.getSample (ch, i), pieces.getSample (ch, i)) << ch << ":" << i;
}

TEST_F (ProcessingRoadTest, NonFiniteInputCountsAsSilence)
{
    CorvaneAudioProcessor reference;
    ProcessorTestHost referenceHost (reference);

    for (auto* h : { &host, &referenceHost })
        h->prepareAndResume (48000.0, 256);

    auto dirty = noise (2, 2048, 0.5f);
    auto clean = dirty;
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity() };

    for (int i = 0; i < 60; ++i)
    {
        // Sixty bad samples alternate between the channels and cycle through NaN, +inf and -inf.
        // They sit at 13 + 31·i, so the last is at 1842, inside the 2048 samples. The clean copy
        // has zeros in the same places.
        dirty.setSample (i % 2, 13 + i * 31, bad[i % 3]);
        clean.setSample (i % 2, 13 + i * 31, 0.0f);
    }

    const auto fromDirty = host.render (dirty, 256);
    const auto fromClean = referenceHost.render (clean, 256);

    // Output from the non-finite input must match the output from zeros exactly, not just
    // approximately.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < fromDirty.getNumSamples(); ++i)
            ASSERT_EQ (fromDirty.getSample (ch, i), fromClean.getSample (ch, i)) << ch << ":" << i;

    // The meters must also stay finite after non-finite input.
    const auto peaks = processor.takeInputPeaks();
    EXPECT_TRUE (std::isfinite (peaks.left) && std::isfinite (peaks.right));
    EXPECT_TRUE (std::isfinite (processor.meters.truePeakDb.load()));
}

TEST_F (ProcessingRoadTest, BlockThatDisagreesWithPreparationIsSilencedAndChangesNothing)
{
    host.prepareAndResume (48000.0, 256);
    host.processSilence (2, 256);
    // Clearing the peaks first makes the -300 check below show that the mono block was never
    // metered.
    processor.resetMeterPeaks();

    auto mono = noise (1, 256, 0.5f);
    // A one-channel block sent to a processor prepared for two channels.
    host.process (mono);

    EXPECT_EQ (mono.getMagnitude (0, 256), 0.0f);
    // The mismatched block must not change the prepared channel count.
    EXPECT_EQ (processor.numProcessChannels.load(), 2);
    EXPECT_EQ (processor.takeInputPeaks().left, -300.0f);

    // An unprepared processor is just as quiet.
    CorvaneAudioProcessor unprepared;
    auto stereo = noise (2, 64, 0.5f);
    juce::MidiBuffer midi;
    unprepared.processBlock (stereo, midi);
    EXPECT_EQ (stereo.getMagnitude (0, 64), 0.0f);
}

TEST_F (ProcessingRoadTest, MonoReportsOneChannelOnBothSides)
{
    // The third argument prepares the host with one channel.
    host.prepareAndResume (44100.0, 128, 1);
    EXPECT_EQ (processor.numProcessChannels.load(), 1);

    host.processSilence (4, 128);
    processor.resetMeterPeaks();

    const auto output = host.render (noise (1, 128 * 8, 0.5f), 128);
    EXPECT_GT (output.getMagnitude (0, output.getNumSamples()), 0.1f);

    const auto in = processor.takeInputPeaks();
    const auto out = processor.takeOutputPeaks();
    EXPECT_EQ (in.left, in.right);
    EXPECT_EQ (out.left, out.right);
    // The noise peaks near 0.5, which is about -6 dB, so its input peak must read above -7.
    EXPECT_GT (in.left, -7.0f);
    EXPECT_GT (out.left, -100.0f);

    const auto reduction = processor.takeGainReductionPeaks();
    EXPECT_EQ (reduction.left, reduction.right);
}

TEST_F (ProcessingRoadTest, StereoWidthWidensAndNeverNarrows)
{
    host.prepare (48000.0, 64);

    auto widen = [this] (float left, float right)
    {
        juce::AudioBuffer<float> buffer (2, 1);
        buffer.setSample (0, 0, left);
        buffer.setSample (1, 0, right);
        processor.applyStereoWidth (juce::dsp::AudioBlock<float> (buffer));
        return std::make_pair (buffer.getSample (0, 0), buffer.getSample (1, 0));
    };

    // At width 0 the pair comes back unchanged.
    EXPECT_EQ (widen (0.5f, 0.1f), std::make_pair (0.5f, 0.1f));   // width 0

    host.set ("width", 10.0f);
    const auto g = juce::Decibels::decibelsToGain (4.392f);
    const auto wide = widen (0.5f, 0.1f);
    // Width 10 keeps the mid, (0.5 + 0.1) / 2 = 0.3, and scales the side, (0.5 − 0.1) / 2 = 0.2,
    // by 4.392 dB, a gain of about 1.658. Left becomes mid + side·g and right becomes mid −
    // side·g.
    EXPECT_NEAR (wide.first, 0.3f + 0.2f * g, 1.0e-6f);
    EXPECT_NEAR (wide.second, 0.3f - 0.2f * g, 1.0e-6f);
    EXPECT_NEAR (g, 1.658f, 1.0e-3f);

    // Bypassing only the width stage restores the identity.
    host.set ("widthBypassed", 1.0f);
    EXPECT_EQ (widen (0.5f, 0.1f), std::make_pair (0.5f, 0.1f));

    juce::AudioBuffer<float> mono (1, 1);
    mono.setSample (0, 0, 0.25f);
    // A single-channel block is left as it is.
    processor.applyStereoWidth (juce::dsp::AudioBlock<float> (mono));
    EXPECT_EQ (mono.getSample (0, 0), 0.25f);
}

//==============================================================================
TEST_F (ProcessingRoadTest, MeterTakesReturnTheMaximumSinceTheLastTake)
{
    host.prepareAndResume (48000.0, 256);
    host.processSilence (8, 256);

    // A silent block is a value (-100 dB), not the absence of one.
    EXPECT_EQ (processor.takeInputPeaks().left, -100.0f);
    EXPECT_EQ (processor.takeOutputPeaks().right, -100.0f);

    const auto again = processor.takeInputPeaks();
    // -300 means nothing has been measured since the last take, unlike the -100 a silent block
    // reports.
    EXPECT_EQ (again.left, -300.0f);
    EXPECT_EQ (again.right, -300.0f);

    juce::AudioBuffer<float> loud (2, 256), quiet (2, 256);
    loud.clear();
    quiet.clear();
    loud.setSample (0, 10, 0.5f);
    loud.setSample (1, 20, -0.25f);
    quiet.setSample (0, 10, 0.01f);
    host.process (loud);
    host.process (quiet);

    const auto peaks = processor.takeInputPeaks();
    // Each take returns the maximum since the previous one, so the quieter second block does not
    // lower it. Left 0.5 gives -6.0206 dB and right 0.25 gives -12.0412 dB.
    EXPECT_NEAR (peaks.left, -6.0206f, 1.0e-3f);
    EXPECT_NEAR (peaks.right, -12.0412f, 1.0e-3f);

    host.process (quiet);
    processor.resetMeterPeaks();
    EXPECT_EQ (processor.takeInputPeaks().left, -300.0f);
    EXPECT_EQ (processor.takeOutputPeaks().left, -300.0f);
    const auto reduction = processor.takeGainReductionPeaks();
    // After a reset, gain reduction uses -1 as its nothing-measured value, where levels use -300.
    EXPECT_EQ (reduction.left, -1.0f);
    EXPECT_EQ (reduction.right, -1.0f);

    // A block without reduction reads 0 dB; a hot one reads its reduction.
    host.process (quiet);
    const auto none = processor.takeGainReductionPeaks();
    EXPECT_EQ (none.left, 0.0f);
    EXPECT_EQ (none.right, 0.0f);

    // A threshold of 18 on loud noise forces more than 6 dB of reduction. The hold value must be
    // at least the larger side.
    host.set ("threshold", 18.0f);
    host.render (noise (2, 256 * 16, 0.9f), 256);
    const auto hot = processor.takeGainReductionPeaks();
    EXPECT_GT (hot.left, 6.0f);
    EXPECT_GT (hot.right, 6.0f);
    EXPECT_GE (processor.meters.meterHold.load(), juce::jmax (hot.left, hot.right));
}

TEST_F (ProcessingRoadTest, LoudnessReadoutFollowsTheBypass)
{
    processor.inputMeter.shortTermLoudness = -14.0f;
    processor.inputMeter.integratedLoudness = -15.0f;
    processor.outputMeter.shortTermLoudness = -9.0f;
    processor.outputMeter.integratedLoudness = -10.0f;

    // When not bypassed, the readouts come from the output meter.
    EXPECT_EQ (processor.getShortTermLoudness(), -9.0f);
    EXPECT_EQ (processor.getIntegratedLoudness(), -10.0f);

    host.set ("globalBypassed", 1.0f);
    // When globally bypassed, they come from the input meter.
    EXPECT_EQ (processor.getShortTermLoudness(), -14.0f);
    EXPECT_EQ (processor.getIntegratedLoudness(), -15.0f);
}

TEST_F (ProcessingRoadTest, ResetLoudnessClearsEveryLoudnessValue)
{
    processor.meters.shortTermIn = -12.0f;
    processor.meters.shortTermOut = -8.0f;
    processor.meters.integratedOut = -9.0f;
    processor.meters.truePeakDb = -0.5f;
    processor.meters.truePeakLinear = 0.9f;
    processor.meters.driveLevel = 400.0f;

    processor.resetLoudness();

    EXPECT_EQ (processor.meters.shortTermIn.load(), -300.0f);
    // Short-term output resets to -30, not -300, unlike the other loudness values.
    EXPECT_EQ (processor.meters.shortTermOut.load(), -30.0f);
    EXPECT_EQ (processor.meters.integratedOut.load(), -300.0f);
    EXPECT_EQ (processor.meters.truePeakDb.load(), -100.0f);
    EXPECT_EQ (processor.meters.truePeakLinear.load(), 0.0f);
    EXPECT_EQ (processor.meters.driveLevel.load(), 0.0f);
    // Both meters are also asked to restart their own measurement.
    EXPECT_TRUE (processor.inputMeter.resetRequested.load());
    EXPECT_TRUE (processor.outputMeter.resetRequested.load());
}

namespace
{
    // Play head that reports only a playing flag, so tests can start and stop the transport
    // between blocks.
    struct StoppedPlayHead final : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            return info;
        }

        bool playing = false;
    };
}

TEST_F (ProcessingRoadTest, StoppedTransportRestartsTheMeasurementEveryBlock)
{
    StoppedPlayHead playHead;
    processor.setPlayHead (&playHead);
    host.prepareAndResume (48000.0, 256);

    // Set so the test can see whether the output meter's value reaches the shared meters once the
    // transport runs.
    processor.outputMeter.shortTermLoudness = -11.0f;
    host.processSilence (1, 256);
    auto block = noise (2, 256, 0.9f);
    host.process (block);

    EXPECT_FALSE (processor.meters.transportPlaying.load());
    // While stopped, every block puts the loudness values back to their reset values and asks both
    // meters to restart, even though loud noise was just processed.
    EXPECT_EQ (processor.meters.shortTermIn.load(), -300.0f);
    EXPECT_EQ (processor.meters.shortTermOut.load(), -30.0f);
    EXPECT_EQ (processor.meters.truePeakDb.load(), -100.0f);
    EXPECT_EQ (processor.meters.driveLevel.load(), 0.0f);
    EXPECT_TRUE (processor.inputMeter.resetRequested.load());
    EXPECT_TRUE (processor.outputMeter.resetRequested.load());

    playHead.playing = true;
    block = noise (2, 256, 0.9f);
    host.process (block);
    EXPECT_TRUE (processor.meters.transportPlaying.load());
    // Once playing, the short-term output copies the output meter's value. The 0.9 noise, about
    // -0.9 dB, lifts the true peak above -3.
    EXPECT_EQ (processor.meters.shortTermOut.load(), -11.0f);
    EXPECT_GT (processor.meters.truePeakDb.load(), -3.0f);

    // Detached because the fixture's processor outlives this local play head.
    processor.setPlayHead (nullptr);
}

TEST_F (ProcessingRoadTest, DriveLevelRisesWithReductionAndRestartsOnReset)
{
    host.set ("oversampling", 0.0f);
    host.set ("modeChoice", 2.0f);   // Vivid
    host.prepare (48000.0, 512);
    // Set directly, because updateDriveLevel is called without any processed block that would
    // apply the mode.
    processor.appliedMode = 2;

    juce::AudioBuffer<float> gains (2, 512);
    const juce::dsp::AudioBlock<float> block (gains);

    block.fill (4.0f);   // 12 dB of reduction
    // Forty blocks of 512 samples are about 0.43 s of steady reduction at 48 kHz.
    for (int i = 0; i < 40; ++i)
        processor.updateDriveLevel (512, block, true, false);

    const auto driven = processor.meters.driveLevel.load();
    EXPECT_GT (driven, 100.0f);
    EXPECT_LE (driven, 375.0f);

    // Without a reset the level only decays slowly; after one it starts again from nothing.
    block.fill (1.0f);
    processor.updateDriveLevel (512, block, true, false);
    // One block without reduction keeps more than half the level, so the level decays slowly.
    EXPECT_GT (processor.meters.driveLevel.load(), 0.5f * driven);

    processor.resetLoudness();
    EXPECT_EQ (processor.meters.driveLevel.load(), 0.0f);
    // After a reset, a block without reduction leaves the level at zero.
    processor.updateDriveLevel (512, block, true, false);
    EXPECT_EQ (processor.meters.driveLevel.load(), 0.0f);

    // Bypassed, the level settles back to 0.
    block.fill (4.0f);
    for (int i = 0; i < 10; ++i)
        processor.updateDriveLevel (512, block, true, false);
    // 1500 blocks of 512 samples are 16 s at 48 kHz. With the final argument true, the level must
    // fall below 0.01 despite the 12 dB gain values.
    for (int i = 0; i < 1500; ++i)
        processor.updateDriveLevel (512, block, true, true);
    EXPECT_LT (processor.meters.driveLevel.load(), 0.01f);
}

//==============================================================================
namespace
{
    // Builds the same sine on both channels, with its peak given in dB.
    juce::AudioBuffer<float> sine (double rate, double seconds, double frequency, float peakDb)
    {
        const auto numSamples = (int) (rate * seconds);
        const auto peak = juce::Decibels::decibelsToGain (peakDb);
        juce::AudioBuffer<float> buffer (2, numSamples);

        for (int i = 0; i < numSamples; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, peak * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));

        return buffer;
    }

    // Measures the RMS of channel 0 only, in decibels.
    float rmsDb (const juce::AudioBuffer<float>& buffer, int start, int numSamples)
    {
        return juce::Decibels::gainToDecibels (buffer.getRMSLevel (0, start, numSamples));
    }
}

TEST_F (ProcessingRoadTest, MatchGainBringsTheOutputBackToTheInputLoudness)
{
    struct Case { float inputGainDb, outputGainDb, expectedCompensationDb; };
    // Compensation is minus the total gain when that total is positive: 6 + 0 and 9 − 3 both give
    // -6.02 dB. A negative total gives 0, so the output is never boosted.
    const Case cases[] = {
        { 6.0f, 0.0f, -6.0206f },   // a louder chain is turned down
        { 9.0f, -3.0f, -6.0206f },
        { 0.0f, -6.0f, 0.0f },      // a quieter one is never turned up
    };

    for (const auto& c : cases)
    {
        CorvaneAudioProcessor fresh;
        ProcessorTestHost freshHost (fresh);
        freshHost.offline = true;   // the meters measure every block, however fast the render runs
        freshHost.set ("matchGainButton", 1.0f);
        // The threshold parameter serves here as the input gain stage.
        freshHost.set ("threshold", c.inputGainDb);
        freshHost.set ("output", c.outputGainDb);
        freshHost.prepareAndResume (48000.0, 512);

        const auto input = sine (48000.0, 8.0, 1000.0, -24.0f);
        const auto output = freshHost.render (input, 512);

        // matchGainValue is linear, so it is converted to dB before comparing.
        const auto compensationDb = juce::Decibels::gainToDecibels (fresh.matchGainValue);
        EXPECT_NEAR (compensationDb, c.expectedCompensationDb, 0.5f) << c.inputGainDb << " / " << c.outputGainDb;

        // The RMS is measured over the final 48000 samples, the last of the eight seconds, once
        // compensation has settled.
        const auto lastSecond = output.getNumSamples() - 48000;
        const auto aimDb = rmsDb (input, lastSecond, 48000) + c.inputGainDb + c.outputGainDb + c.expectedCompensationDb;
        EXPECT_NEAR (rmsDb (output, lastSecond, 48000), aimDb, 0.5f) << c.inputGainDb << " / " << c.outputGainDb;
    }
}

TEST_F (ProcessingRoadTest, NothingPassesTheCeilingAtFullInputGain)
{
    // Noise with amplitude 4 (about +12 dB) plus a +12 dB 3 kHz burst over the first half second
    // pushes well past full scale.
    auto input = noise (2, 24000, 4.0f, 11);
    const auto burst = sine (48000.0, 0.5, 3000.0, 12.0f);
    for (int ch = 0; ch < 2; ++ch)
        input.addFrom (ch, 0, burst, ch, 0, 24000);

    auto loudest = [] (ProcessorTestHost& h, int mode, int index)
    {
        h.set ("threshold", 18.0f);
        h.set ("softSat", 10.0f);
        // Cycles the saturation mode 0 to 2 along with the main mode, so every saturation mode
        // meets several main modes.
        h.set ("softSatMode", (float) (mode % 3));
        h.set ("width", 10.0f);
        h.set ("truePeakAware", (float) (index % 2));
    };

    forEveryModeAndFactor (512, loudest, [&input] (ProcessorTestHost& h, const juce::String& context)
    {
        const auto output = h.render (input, 512);

        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LE (output.getMagnitude (ch, 0, output.getNumSamples()), 1.0f) << context;
    });
}

TEST_F (ProcessingRoadTest, FractionalModeOverridesRoundHalfToEven)
{
    host.prepareAndResume (48000.0, 256);
    // Captures the overrides so that storeOverrideValue below can replace the mode value.
    processor.assistant.captureOverrides();

    struct Case { float value; int mode; };
    // Halves round to the even neighbour: 2.5 goes to 2 and 3.5 to 4. -0.5 lands on 0, and 7.0 is
    // limited to the last mode, 5.
    for (const auto& c : { Case { 2.5f, 2 }, Case { 3.5f, 4 }, Case { -0.5f, 0 }, Case { 7.0f, 5 } })
    {
        ASSERT_TRUE (processor.assistant.storeOverrideValue ("modeChoice", c.value));
        // One block is enough for the override to be applied.
        host.processSilence (1, 256);

        InternalSettings expected;
        // The expected settings come from a fresh InternalSettings set to the same mode, so the
        // test does not repeat the mode tables.
        expected.applyMode (c.mode);
        EXPECT_EQ (processor.appliedMode.load(), c.mode) << c.value;
        EXPECT_EQ (processor.internalSettings.limiterClipBlend, expected.limiterClipBlend) << c.value;
        EXPECT_EQ (processor.internalSettings.gainCoreReleaseMs, expected.gainCoreReleaseMs) << c.value;
        EXPECT_EQ (processor.releaseShape.releaseShapeFactor, ReleaseShape::forMode (c.mode).releaseShapeFactor) << c.value;
    }

    processor.assistant.overridesActive = false;
}

//==============================================================================
TEST_F (ProcessingRoadTest, RealTimeBlocksNeverAllocate)
{
    // Everything a block may meet in real time: every mode, every gain stage busy, match gain,
    // both bypass crossfades, a standing transport, non-finite input, an oversized block, and
    // the blocks that ask for an oversampling or latency change and fade out.
    StoppedPlayHead playHead;
    playHead.playing = true;
    processor.setPlayHead (&playHead);

    for (const auto* id : { "matchGainButton", "truePeakAware" })
        host.set (id, 1.0f);
    host.set ("threshold", 12.0f);
    host.set ("softSat", 6.0f);
    host.set ("width", 7.0f);
    host.set ("oversampling", 2.0f);
    host.prepareAndResume (48000.0, 256);

    long allocations = 0;
    const auto signal = noise (2, 256, 0.8f, 3);

    // The block is built before the counter exists, so only allocations made inside host.process
    // are counted.
    auto processCounted = [&] (int numSamples = 256)
    {
        juce::AudioBuffer<float> block (2, numSamples);
        // Tiles the 256-sample signal over the block, so the 1000-sample call gets real signal in
        // every slice.
        for (int start = 0; start < numSamples; start += 256)
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, start, signal, ch, 0, juce::jmin (256, numSamples - start));

        // Every counted block carries a NaN, so the non-finite path is always exercised.
        block.setSample (0, 7, std::numeric_limits<float>::quiet_NaN());

        testing_support::ScopedAllocationCounter counter;
        host.process (block);
        allocations += counter.count();
    };

    for (int mode = 0; mode < 6; ++mode)
    {
        host.set ("modeChoice", (float) mode);
        for (int i = 0; i < 4; ++i)
            processCounted();
    }

    // A block larger than the prepared 256 makes the processor split it.
    processCounted (1000);

    for (const auto bypassed : { 1.0f, 0.0f })
    {
        host.set ("globalBypassed", bypassed);
        for (int i = 0; i < 8; ++i)
            processCounted();
    }

    playHead.playing = false;
    processCounted();
    playHead.playing = true;
    processCounted();

    host.set ("oversampling", 3.0f);
    for (int i = 0; i < 3; ++i)
        processCounted();
    // The three counted blocks must carry the oversampling request while it is still pending.
    EXPECT_TRUE (processor.oversamplingChangePending.load());

    // The switch itself happens on the message loop, outside any counted block.
    ASSERT_TRUE (testing_support::pumpUntil ([this] { return ! processor.oversamplingChangePending && ! processor.isSuspended(); }));
    // Turning true-peak awareness off asks for a latency change, which the next counted block must
    // raise without allocating.
    host.set ("truePeakAware", 0.0f);
    processCounted();
    EXPECT_TRUE (processor.latencyChangePending.load());
    processCounted();

    EXPECT_EQ (allocations, 0);
    // Detached because the fixture's processor outlives this local play head.
    processor.setPlayHead (nullptr);
}
