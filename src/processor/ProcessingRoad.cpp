/*
 * Runs each audio block through the processing chain, in this order: sanitising and fades, then
 * per-block mode and oversampling updates, then weight, width and balance at the base rate. After
 * that come input gain, the limiter and soft saturation at the oversampled rate, then the final
 * clipper, optional true-peak limiting, output gain and dither, and finally the dry/bypass mix
 * with match gain. processBlock cuts host blocks into prepared-size pieces and gives each piece to
 * processRoad, which calls the other methods in a fixed order. Peaks, gain reduction, drive and
 * true peak go out to the editor through atomics in the meter state. bypassTransition is a small
 * state machine shared with match gain: 1 means fading to bypass, 2 bypassed, 3 fading back, 0
 * active.
 */
#include "CorvaneAudioProcessor.h"
#include "SettingsConversions.h"

namespace
{
    using Block = juce::dsp::AudioBlock<float>;

    float peakDecibels (const float* samples, int numSamples) noexcept
    {
        // The magnitude is the larger of minus the minimum and the maximum. Silence gives gain 0,
        // which JUCE's gainToDecibels turns into its -100 dB floor.
        const auto range = juce::FloatVectorOperations::findMinAndMax (samples, numSamples);
        return juce::Decibels::gainToDecibels (juce::jmax (-range.getStart(), range.getEnd()));
    }

    /** Left and right peaks in dB; a mono buffer reports its one channel on both sides. */
    StereoLevels bufferPeaks (const juce::AudioBuffer<float>& buffer) noexcept
    {
        const auto numSamples = buffer.getNumSamples();
        const auto left = peakDecibels (buffer.getReadPointer (0), numSamples);
        // Only the first two channels are measured.
        const auto right = buffer.getNumChannels() > 1 ? peakDecibels (buffer.getReadPointer (1), numSamples) : left;
        return { left, right };
    }

    // Channels past the block's own count are skipped. With no channels the result is 0.
    float largestMagnitude (const Block& block, size_t numChannels) noexcept
    {
        auto largest = 0.0f;

        for (size_t ch = 0; ch < juce::jmin (numChannels, block.getNumChannels()); ++ch)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax (block.getChannelPointer (ch), (int) block.getNumSamples());
            largest = juce::jmax (largest, -range.getStart(), range.getEnd());
        }

        return largest;
    }

    float largestValue (const float* samples, size_t numSamples) noexcept
    {
        // An empty range returns 0, so the callers' jmax keeps its starting value.
        return numSamples > 0 ? juce::FloatVectorOperations::findMaximum (samples, (int) numSamples) : 0.0f;
    }

    // Runs over every channel of the buffer, including any that processBlock has already cleared.
    void replaceNonFinite (juce::AudioBuffer<float>& buffer) noexcept
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            auto* samples = buffer.getWritePointer (ch);

            for (int i = 0; i < buffer.getNumSamples(); ++i)
                if (! std::isfinite (samples[i]))
                    samples[i] = 0.0f;
        }
    }

    // A settled smoother costs one multiply by its target, or nothing at unity. Otherwise the
    // smoother advances once per sample and every channel gets the same gain, so the channels stay
    // in step.
    template <typename Smoother>
    void applySmoothedGain (const Block& block, Smoother& gain) noexcept
    {
        if (! gain.isSmoothing())
        {
            if (gain.getTargetValue() != 1.0f)
                block.multiplyBy (gain.getTargetValue());

            return;
        }

        for (size_t i = 0; i < block.getNumSamples(); ++i)
        {
            const auto g = gain.getNextValue();

            for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
                block.getChannelPointer (ch)[i] *= g;
        }
    }
}

//==============================================================================
void CorvaneAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Denormals are flushed for the whole block, including all chunks.
    juce::ScopedNoDenormals noDenormals;

    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();
    // More than two host channels are processed as stereo, and the extra channels are cleared
    // below.
    const auto channels = numChannels >= 2 ? 2 : 1;

    // The block becomes silence when its channel count differs from the prepared one or when
    // either oversampler has not been built.
    if (numChannels < 1 || channels != (int) hostSpec.numChannels || mainOversampler == nullptr || meterOversampler == nullptr)
    {
        buffer.clear();
        return;
    }

    numProcessChannels = channels;

    for (auto ch = channels; ch < numChannels; ++ch)
        buffer.clear (ch, 0, numSamples);

    // A block larger than announced runs in prepared-size pieces, so no buffer is overrun.
    const auto maxChunk = (int) hostSpec.maximumBlockSize;

    for (int start = 0; start < numSamples; start += maxChunk)
    {
        // A view into the host buffer, not a copy. For example, 1000 samples with a maximum of 512
        // run as 512 and then 488.
        juce::AudioBuffer<float> chunk (buffer.getArrayOfWritePointers(), channels, start, juce::jmin (maxChunk, numSamples - start));
        processRoad (chunk);
    }
}

// The chain for one piece no longer than the prepared block size. The dry copy, the meter pushes,
// the mix and the publishing all depend on the order below.
void CorvaneAudioProcessor::processRoad (juce::AudioBuffer<float>& buffer)
{
    const auto numSamples = buffer.getNumSamples();
    const auto numChannels = buffer.getNumChannels();

    // Nothing downstream, meters included, ever sees a non-finite sample.
    replaceNonFinite (buffer);
    // Fades run before the parameter update, so a fade-out requested by an oversampling change in
    // this block takes effect on the next block.
    applyFades (buffer);

    updateParametersForBlock();
    updateDspSettings();

    // Offline, the new latency is reported at once. In real time, only the first change arms the
    // timer, and later blocks do not re-arm it while latencyChangePending stays set.
    if (computeLatencySamples() != getLatencySamples())
    {
        if (isNonRealtime())
            reportLatency();
        else if (! latencyChangePending.exchange (true))
            startTimer (applyChangeTimer, 1);
    }

    // The dry copy holds the sanitised, faded input. It feeds both the bypass crossfade and the
    // dry part of the mix.
    for (int ch = 0; ch < numChannels; ++ch)
        dryBuffer.copyFrom (ch, 0, buffer, ch, 0, numSamples);

    const auto inputPeaks = bufferPeaks (buffer);
    meters.inputPeaks.raiseTo (inputPeaks.left, inputPeaks.right);

    // A host without a play head or position counts as running.
    const auto transportRunning = ! isTransportKnownStopped();
    const auto bypassed = isGloballyBypassed();

    Block block (buffer);
    inputMeter.pushSamples (block);
    assistant.process (block);
    processModules (block);

    const auto gainReduction = processOversampled (block, transportRunning, bypassed);
    // The clipper runs at the base rate, after downsampling.
    finalClipper.process (block, 1.0f);

    if (isOn (Parameter::truePeakAware))
        truePeakLimiter.processTruePeak (block);

    outputGainSmoother.setTargetValue (juce::Decibels::decibelsToGain (direct (Parameter::output)));
    applySmoothedGain (block, outputGainSmoother);
    // Dither is told whether oversampling is active.
    ditherStage.process (block, oversamplingIndex > 0);

    // A change of bypass starts a crossfade. The true peak is cleared, so peaks from the old path
    // are not carried into the new one.
    if (bypassed != bypassActive)
        beginBypassTransition (bypassed);

    if (bypassed != previousBlockBypassed)
    {
        meters.truePeakDb = -100.0f;
        meters.truePeakLinear = 0.0f;
    }

    // The dry copy is delayed by dryDelaySamples so it lines up with the processed path before the
    // two are mixed.
    auto dry = Block (dryBuffer).getSubsetChannelBlock (0, (size_t) numChannels).getSubBlock (0, (size_t) numSamples);
    dryDelay.process (dry, dryDelaySamples);
    outputMeter.pushSamples (block);

    updateTransport (transportRunning);
    updateMatchGain (transportRunning, bypassed);
    mixWithDry (buffer);

    // When a crossfade ends, state 1 becomes 2 and state 3 becomes 0. Leaving bypass first sets a
    // hold-off of about 0.12 s of blocks (at 48 kHz with 512-sample blocks, 11) before match gain
    // adapts again.
    if ((bypassTransition == 1 || bypassTransition == 3) && ! bypassSmoother.isSmoothing())
    {
        if (bypassTransition == 3)
            bypassHoldOff = blockCount (0.12, 4);

        bypassTransition = bypassTransition == 1 ? 2 : 0;
    }

    const auto outputPeaks = bufferPeaks (buffer);
    meters.outputPeaks.raiseTo (outputPeaks.left, outputPeaks.right);

    publishGainReduction (gainReduction);
    publishTruePeak (buffer, transportRunning);
    previousBlockBypassed = bypassed;
}

// Weight, then width, then balance, all at the base rate before oversampling.
void CorvaneAudioProcessor::processModules (juce::dsp::AudioBlock<float>& block) noexcept
{
    if (! isOn (Parameter::weightBypassed))
        weightStage.process (block);

    applyStereoWidth (block);

    // Balance runs only when its bypass reads exactly 0.
    if (overridable (Parameter::balanceBypassed) == 0.0f)
    {
        balanceProcessor.process (block);

        const auto amount = balanceProcessor.amount;
        const auto makeup = juce::Decibels::decibelsToGain (internalSettings.balanceMakeupDb);
        // The makeup scales with the stage's amount. Amount 0.5 with the default 0.5 dB makeup (a
        // gain of about 1.059) gives 0.5 + 0.5 × 1.059 ≈ 1.03.
        const auto gain = (1.0f - amount) + amount * makeup;

        if (gain != 1.0f)
            block.multiplyBy (gain);
    }
}

// Returns the view of per-sample inverse gains the limiter wrote, at the oversampled length.
juce::dsp::AudioBlock<float> CorvaneAudioProcessor::processOversampled (juce::dsp::AudioBlock<float>& block,
                                                                        bool transportRunning, bool bypassed) noexcept
{
    // The upsampled audio lives in the oversampler's buffer. The gain-reduction view below is cut
    // to the same length, so the limiter writes one value per oversampled sample.
    auto up = mainOversampler->processSamplesUp (block);
    auto gainReduction = Block (gainReductionBuffer).getSubBlock (0, up.getNumSamples());

    // Input gain is applied at the oversampled rate, directly before the limiter.
    inputGainSmoother.setTargetValue (juce::Decibels::decibelsToGain (overridable (Parameter::threshold)));
    applySmoothedGain (up, inputGainSmoother);

    mainLimiter.setTransportStopped (! transportRunning);
    mainLimiter.process (up, gainReduction);
    updateDriveLevel ((int) up.getNumSamples(), gainReduction, transportRunning, bypassed);

    if (! isOn (Parameter::softSatBypassed))
        softSaturation.process (up, overridable (Parameter::softSat) * 1.01f / 40.0f);

    // Writes the downsampled result back into the caller's block.
    mainOversampler->processSamplesDown (block);
    return gainReduction;
}

//==============================================================================
void CorvaneAudioProcessor::applyFades (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numSamples = buffer.getNumSamples();

    // A fade-in also ends a mute: resuming with a silent block and then full level would click.
    if (fadeInRequested.exchange (false))
    {
        outputMuted = false;
        buffer.applyGainRamp (0, numSamples, 0.0f, 1.0f);
    }
    else if (outputMuted)
    {
        buffer.clear();
    }

    // A fade-out in the same block as a fade-in multiplies the two ramps, and the mute then holds
    // from the next block on.
    if (fadeOutRequested.exchange (false))
    {
        buffer.applyGainRamp (0, numSamples, 1.0f, 0.0f);
        outputMuted = true;
    }
}

void CorvaneAudioProcessor::applyCurrentMode() noexcept
{
    // The mode parameter is turned into one of six choice indices.
    const auto mode = SettingsConversions::choiceIndex (overridable (Parameter::modeChoice), 6);

    // After a state restore, the mode's tuning is reapplied even when the index is unchanged, and
    // the drive values are kept. A real mode change also zeroes them.
    if (stateRestored.exchange (false))
    {
        applyModePreset (mode);
        appliedMode = mode;
    }
    else if (mode != appliedMode)
    {
        appliedMode = mode;
        driveAccumulator = 0.0f;
        driveSmoothed = 0.0f;
        applyModePreset (mode);
    }
}

void CorvaneAudioProcessor::updateParametersForBlock()
{
    applyCurrentMode();

    const auto index = getEffectiveOversamplingIndex();

    if (index == oversamplingIndex)
        return;

    const auto offline = isNonRealtime();

    // In real time only one oversampling change is in flight. While one is pending, a newer index
    // waits for a later block.
    if (! offline && oversamplingChangePending)
        return;

    // Match gain stops adapting for about 3 s of blocks after the switch, or 128 blocks when the
    // rate or block size is unknown.
    if (isMatchGainOn())
        matchGainCountIn = blockCount (3.0, 128);

    if (offline)
    {
        // Offline, the rebuild happens inside this block while rebuildLock is held. In real time
        // the output fades out first and the timer carries out the change.
        const juce::ScopedLock rebuilding (rebuildLock);
        rebuildForOversampling (index);
    }
    else
    {
        fadeOutRequested = true;
        oversamplingChangePending = true;
        startTimer (applyChangeTimer, 1);
    }
}

int CorvaneAudioProcessor::blockCount (double seconds, int fallback) const noexcept
{
    const auto rate = hostSampleRate.load();
    const auto size = hostBlockSize.load();
    // For example, 48 kHz with 512-sample blocks and 3 s gives 48000 / 512 × 3 = 281 blocks after
    // truncation.
    return rate > 0.0 && size > 0 ? (int) (rate / size * seconds) : fallback;
}

bool CorvaneAudioProcessor::isTransportKnownStopped() const
{
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            return ! position->getIsPlaying();

    return false;
}

//==============================================================================
void CorvaneAudioProcessor::applyStereoWidth (const juce::dsp::AudioBlock<float>& block) noexcept
{
    // Width needs two channels, so mono passes through unchanged.
    if (block.getNumChannels() < 2)
        return;

    // Width 0..10 maps to 0..4.392 dB of side gain. For example, 5 gives 2.196 dB, a factor of
    // about 1.288.
    const auto sideGain = isOn (Parameter::widthBypassed)
                              ? 1.0f
                              : juce::Decibels::decibelsToGain (overridable (Parameter::width) / 10.0f * 4.392f);

    if (sideGain == 1.0f)
        return;   // M + S and M - S give back L and R

    auto* left = block.getChannelPointer (0);
    auto* right = block.getChannelPointer (1);

    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        const auto mid = (left[i] + right[i]) * 0.5f;
        const auto side = (left[i] - right[i]) * 0.5f * sideGain;
        left[i] = mid + side;
        right[i] = mid - side;
    }
}

void CorvaneAudioProcessor::updateDriveLevel (int numSamples, const juce::dsp::AudioBlock<float>& gainReduction,
                                              bool transportRunning, bool bypassed) noexcept
{
    if (driveResetRequested.exchange (false))
    {
        driveAccumulator = 0.0f;
        driveSmoothed = 0.0f;
    }

    // decay(t) is exp(-n / (t · rate)), the per-block factor of a one-pole smoother with time
    // constant t seconds. For example, 512 samples at 48 kHz with t = 0.5 give about 0.989.
    const auto rate = oversampledSpec.sampleRate;
    auto decay = [numSamples, rate] (double seconds)
    {
        return numSamples > 0 && rate > 0.0 ? (float) std::exp (-numSamples / (seconds * rate)) : 0.0f;
    };

    const auto driveMeter = mainLimiter.driveMeter;
    const auto mode = appliedMode.load();

    // Modes 3 to 5 show the limiter's own drive meter directly, and the extra urge built below is
    // dropped.
    if (mode >= 3)
    {
        meters.driveLevel = bypassed ? 0.0f : driveMeter;
        driveAccumulator = 0.0f;
        return;
    }

    auto target = 0.0f;

    if (bypassed)
    {
        driveAccumulator = 0.0f;
    }
    else if (! transportRunning)
    {
        // With the transport stopped, the extra drive only decays, with a 0.65 s time constant,
        // and no new urge is added.
        driveAccumulator *= decay (0.65);
        target = 0.375f * juce::jmin (driveMeter + driveAccumulator, 1000.0f);
    }
    else
    {
        auto largestGain = 0.0f;
        for (size_t ch = 0; ch < juce::jmin ((size_t) numProcessChannels.load(), gainReduction.getNumChannels()); ++ch)
            largestGain = juce::jmax (largestGain, largestValue (gainReduction.getChannelPointer (ch), gainReduction.getNumSamples()));

        // The largest inverse gain in dB is the block's deepest reduction, floored at 0.
        const auto reductionDb = juce::jmax (0.0f, juce::Decibels::gainToDecibels (largestGain));
        const auto release = overridable (Parameter::release);
        const auto releaseSetting = std::isfinite (release) ? release : 2.0f;

        auto urge = 0.0f;

        // Reduction of 2 dB or less adds no urge.
        if (reductionDb > 2.0f)
        {
            const auto v = juce::jlimit (0.0f, 1.0f, (reductionDb - 2.0f) * 0.5f);
            // A smoothstep over 2..4 dB of reduction. For example, 3 dB gives v = 0.5 and s = 0.5.
            const auto s = (3.0f - 2.0f * v) * v * v;

            if (s > 0.0f)
            {
                // Shorter releases drive harder.
                const auto w = juce::jlimit (0.0f, 10.0f, releaseSetting);
                // For example, release 2 gives (1.35 / 2.35)^1.75 ≈ 0.379 and a ≈ 0.69. Release 0
                // would give about 10.6, which the cap holds at 7, so a = 4.
                const auto a = 0.5f + 0.5f * juce::jmin (7.0f, std::pow (1.35f / (w + 0.35f), 1.75f));
                const float modeWeights[] = { 0.8f, 0.9f, 1.0f };
                // Modes 0, 1 and 2 scale the urge by 0.8, 0.9 and 1.0.
                urge = modeWeights[juce::jlimit (0, 2, mode)] * (s * 14.0f * a + (reductionDb - 2.0f) * s * 88.0f * a);
            }
        }

        const auto k = decay (0.5);
        // A rising urge is taken at once. A falling urge is blended in with the 0.5 s factor, so
        // the accumulator sinks gradually.
        const auto blended = juce::jmin (1000.0f, urge >= driveAccumulator ? urge : (1.0f - k) * urge + k * driveAccumulator);
        const auto drive = driveMeter + blended;

        // When meter plus urge pass 1000, the accumulator is scaled down so that their sum would
        // be exactly 1000.
        driveAccumulator = drive > 1000.0f ? blended * 1000.0f / drive : blended;
        target = 0.375f * juce::jmin (drive, 1000.0f);
    }

    // The shown level rises with a 0.2 s time constant and falls with 0.65 s, and stays within
    // 0..1000.
    const auto c = driveSmoothed < target ? decay (0.2) : decay (0.65);
    driveSmoothed = juce::jlimit (0.0f, 1000.0f, (1.0f - c) * target + c * driveSmoothed);
    meters.driveLevel = driveSmoothed;
}

//==============================================================================
void CorvaneAudioProcessor::updateTransport (bool transportRunning)
{
    if (! transportRunning)
    {
        // A standing transport restarts the measurement on every block.
        meters.transportPlaying = false;
        resetLoudness();
        driveAccumulator = 0.0f;
        driveSmoothed = 0.0f;
        countedIn = false;
        return;
    }

    meters.transportPlaying = true;
    meters.shortTermIn = inputMeter.shortTermLoudness.load();
    meters.shortTermOut = outputMeter.shortTermLoudness.load();
    meters.integratedOut = outputMeter.integratedLoudness.load();

    // The first running block after a stop holds match gain for at least 0.22 s of blocks, or 8
    // when the rate is unknown.
    if (! countedIn)
    {
        matchGainCountIn = juce::jmax (matchGainCountIn, blockCount (0.22, 8));
        countedIn = true;
    }

    if (matchGainCountIn > 0)
        --matchGainCountIn;
}

void CorvaneAudioProcessor::updateMatchGain (bool running, bool bypassed) noexcept
{
    if (bypassHoldOff > 0)
        --bypassHoldOff;

    // Match gain adapts only while the transport runs, with both count-in and hold-off at zero,
    // and with no bypass or crossfade in progress.
    if (running && matchGainCountIn == 0 && bypassHoldOff == 0 && ! bypassed && bypassTransition == 0)
    {
        const auto in = meters.shortTermIn.load();
        const auto out = meters.shortTermOut.load();

        // Both short-term loudness values must be above -100, which keeps the -300 "no value yet"
        // mark out of the ratio.
        if (in > -100.0f && out > -100.0f)
        {
            const auto g = juce::Decibels::decibelsToGain (out - in);
            // A rising output-to-input ratio is followed almost at once (weight 0.97), a falling
            // one more slowly (0.55 per block).
            matchGainLevel = g > matchGainLevel ? 0.97f * g + 0.03f * matchGainLevel
                                                : 0.55f * g + 0.45f * matchGainLevel;
        }

        // The compensation only ever attenuates.
        const auto compensation = isMatchGainOn() ? 1.0f / juce::jmax (1.0f, matchGainLevel) : 1.0f;
        // For example, output 6 dB louder than input gives a ratio of about 2.0 and a compensation
        // of about 0.5.
        matchGainSmoother.setTargetValue (compensation);
        matchGainValue = compensation;
    }
    else if (bypassed || bypassTransition == 1 || bypassTransition == 3)
    {
        // During bypass and both crossfades, the gain stays frozen at the value captured when the
        // transition began.
        matchGainSmoother.setCurrentAndTargetValue (matchGainValue);
    }
    else if (! running)
    {
        // While stopped, the gain stays wherever the smoother currently is.
        matchGainSmoother.setCurrentAndTargetValue (matchGainSmoother.getCurrentValue());
    }
}

void CorvaneAudioProcessor::beginBypassTransition (bool bypassed) noexcept
{
    bypassActive = bypassed;
    // Captures the current match gain (1 when match gain is off) so that it stays fixed for the
    // whole crossfade.
    matchGainValue = isMatchGainOn() ? juce::jmax (0.0f, matchGainSmoother.getCurrentValue()) : 1.0f;
    matchGainSmoother.setCurrentAndTargetValue (matchGainValue);
    bypassSmoother.setTargetValue (bypassed ? 1.0f : 0.0f);
    bypassTransition = bypassed ? 1 : 3;
}

void CorvaneAudioProcessor::mixWithDry (juce::AudioBuffer<float>& buffer) noexcept
{
    const auto numChannels = buffer.getNumChannels();
    const auto numSamples = buffer.getNumSamples();

    // With both smoothers settled, whole-buffer shortcuts apply: a full dry copy at mix 1, or the
    // wet signal under one gain at mix 0.
    if (! matchGainSmoother.isSmoothing() && ! bypassSmoother.isSmoothing())
    {
        const auto mix = bypassSmoother.getTargetValue();

        if (mix == 1.0f)
        {
            for (int ch = 0; ch < numChannels; ++ch)
                buffer.copyFrom (ch, 0, dryBuffer, ch, 0, numSamples);
            return;
        }

        if (mix == 0.0f)
        {
            if (matchGainSmoother.getTargetValue() != 1.0f)
                buffer.applyGain (matchGainSmoother.getTargetValue());
            return;
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const auto gain = matchGainSmoother.getNextValue();
        const auto mix = bypassSmoother.getNextValue();

        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* out = buffer.getWritePointer (ch);
            // Each smoother advances once per sample. For example, mix 0.25 and gain 0.8 give 0.6
            // of the wet sample plus 0.25 of the dry one.
            out[i] = out[i] * gain * (1.0f - mix) + dryBuffer.getSample (ch, i) * mix;
        }
    }
}

//==============================================================================
void CorvaneAudioProcessor::publishGainReduction (juce::dsp::AudioBlock<float> gainReduction) noexcept
{
    const auto numChannels = (size_t) juce::jmin (numProcessChannels.load(), 2);
    const auto numSamples = gainReduction.getNumSamples();

    // Line the inverse gains up with the downsampled audio (nothing to do without oversampling):
    // only their largest values are read, so the delay line finds them in its history.
    const auto delay = juce::jlimit (0, 262144, juce::roundToInt (mainOversampler->getLatencyInSamples()
                                                                  * (float) mainOversampler->getOversamplingFactor()));
    // Both slots start at 0, and a mono block only fills the left one. Its right value is copied
    // from the left below.
    std::array<float, 2> largest {};

    // The delay is the oversampler's latency times its factor, in oversampled samples. For
    // example, 3.5 samples at 4x gives 14, and the largest values are looked up that far back.
    if (delay > 0)
        gainReductionDelay.findLargestDelayed (gainReduction.getSubsetChannelBlock (0, numChannels), delay, largest.data());
    else
        for (size_t ch = 0; ch < numChannels; ++ch)
            largest[ch] = largestValue (gainReduction.getChannelPointer (ch), numSamples);

    // The held reduction is cleared after a window counted in oversampled samples. For example,
    // index 2 (4x) gives 400000, about 100000 base-rate samples.
    const auto holdWindow = (1 << oversamplingIndex) * 100000;

    if (holdSampleCount >= holdWindow)
    {
        meters.meterHold = 0.0f;
        holdSampleCount = 0;
    }

    holdSampleCount += (int) numSamples;

    // Inverse gains of 1 or more: their decibels are decibels of reduction.
    auto reductionDb = [&] (size_t ch)
    {
        // An empty block reports -1, the "no gain-reduction value yet" mark.
        return numSamples > 0 ? juce::Decibels::gainToDecibels (largest[ch]) : -1.0f;
    };

    const auto left = reductionDb (0);
    const auto right = numChannels > 1 ? reductionDb (1) : left;

    // The hold rises with the larger side. The published peaks never go below -1.
    raiseAtomic (meters.meterHold, juce::jmax (left, right));
    meters.gainReductionPeaks.raiseTo (juce::jmax (-1.0f, left), juce::jmax (-1.0f, right));
}

void CorvaneAudioProcessor::publishTruePeak (juce::AudioBuffer<float>& buffer, bool running) noexcept
{
    // The upsampler runs on every block so its state stays continuous.
    const auto up = meterOversampler->processSamplesUp (Block (buffer));

    // A stopped transport clears the true peak on every block.
    if (running)
    {
        // Measured on up to two channels of the upsampled final output, after the dry mix. The
        // linear value only rises until it is cleared.
        raiseAtomic (meters.truePeakLinear, largestMagnitude (up, 2));
        meters.truePeakDb = juce::Decibels::gainToDecibels (meters.truePeakLinear.load());
    }
    else
    {
        meters.truePeakDb = -100.0f;
        meters.truePeakLinear = 0.0f;
    }
}
