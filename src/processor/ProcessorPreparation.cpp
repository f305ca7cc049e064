#include "CorvaneAudioProcessor.h"
#include "SettingsConversions.h"

#include <sodium.h>

void CorvaneAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    const juce::ScopedLock rebuilding (rebuildLock);
    juce::Logger::writeToLog ("prepareToPlay called");

    const auto maxBlockSize = juce::jmax (1, samplesPerBlock);
    const auto channels = getTotalNumOutputChannels() >= 2 ? 2 : 1;

    hostSampleRate = sampleRate;
    hostBlockSize = maxBlockSize;
    numProcessChannels = channels;

    // Everything a pending change would apply is rebuilt here, so nothing is left waiting.
    stopTimer (applyChangeTimer);
    oversamplingChangePending = false;
    latencyChangePending = false;
    fadeOutRequested = false;
    outputMuted = false;

    if (! (std::isfinite (sampleRate) && sampleRate > 0.0))
    {
        // Nothing can be prepared for this rate: blocks stay silent until the next preparation.
        isPrepared = false;
        mainOversampler.reset();
        meterOversampler.reset();
        return;
    }

    isPrepared = true;

    auto startGain = 1.0f;

    if (isMatchGainOn())
    {
        startGain = matchGainSmoother.getCurrentValue();

        if (! (startGain > 0.0f))
            startGain = matchGainValue > 0.0f ? matchGainValue : 1.0f;

        startGain = juce::jlimit (0.000001f, 1.0f, startGain);
    }
    else
    {
        matchGainCountIn = 0;
    }

    const auto index = getEffectiveOversamplingIndex();
    hostSpec = { sampleRate, (juce::uint32) maxBlockSize, (juce::uint32) channels };

    auto steps = [sampleRate] (double seconds) { return (int) std::floor (seconds * sampleRate); };
    inputGainSmoother.reset (steps (0.02));
    inputGainSmoother.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (overridable (Parameter::threshold)));
    outputGainSmoother.reset (steps (0.02));
    outputGainSmoother.setCurrentAndTargetValue (juce::Decibels::decibelsToGain (direct (Parameter::output)));
    matchGainSmoother.reset (steps (0.08));
    matchGainSmoother.setCurrentAndTargetValue (startGain);

    const auto bypassed = isGloballyBypassed();
    bypassSmoother.reset (steps (0.015));
    bypassSmoother.setCurrentAndTargetValue (bypassed ? 1.0f : 0.0f);

    bypassActive = bypassed;
    bypassTransition = bypassed ? 2 : 0;
    matchGainValue = startGain;
    bypassHoldOff = 0;
    if (isMatchGainOn() && startGain > 0.0f)
        matchGainLevel = 1.0f / startGain;
    countedIn = false;
    previousBlockBypassed = bypassed;

    for (auto* meter : { &outputMeter, &inputMeter })
    {
        if (! meter->isThreadRunning())
        {
            meter->measurement.setSkipSilence (false);
            meter->startThread (juce::Thread::Priority::normal);
        }
    }

    // The current mode's look-ahead belongs in the first latency report.
    applyCurrentMode();
    rebuildForOversampling (index);

    if (sodium_init() < 0)
        juce::Logger::writeToLog ("libsodium failed");
}

int CorvaneAudioProcessor::getEffectiveOversamplingIndex() const noexcept
{
    if (maxOversamplingOfflineOn && isNonRealtime())
        return 5;

    return SettingsConversions::choiceIndex (direct (Parameter::oversampling), 6);
}

void CorvaneAudioProcessor::rebuildForOversampling (int index)
{
    // Whichever path rebuilds settles a waiting change: its fade-out and mute have become moot.
    oversamplingChangePending = false;
    fadeOutRequested = false;
    outputMuted = false;

    const auto factor = 1 << index;
    oversamplingIndex = index;
    prepareDsp ((double) hostBlockSize * factor, hostSampleRate * factor, numProcessChannels);
    setOversampling ((float) index);
    reportLatency();
}

void CorvaneAudioProcessor::prepareDsp (double oversampledBlockSize, double oversampledRate, int channels)
{
    const auto numChannels = juce::jlimit (1, 2, channels);
    const auto maxBlockSize = (int) oversampledBlockSize;

    oversampledSpec = { oversampledRate, (juce::uint32) maxBlockSize, (juce::uint32) numChannels };
    hostSpec.numChannels = (juce::uint32) numChannels;

    const auto hostBlock = (int) hostSpec.maximumBlockSize;
    balanceProcessor.setContext ((int) hostSpec.sampleRate, numChannels, hostBlock);
    mainLimiter.prepare (oversampledSpec, false);
    truePeakLimiter.prepare (hostSpec, true);
    weightStage.prepare (hostSpec.sampleRate, numChannels, hostBlock);
    ditherStage.prepare (hostSpec.sampleRate, numChannels, hostBlock);

    for (auto* meter : { &outputMeter, &inputMeter })
        meter->prepare (hostSpec.sampleRate, numChannels, hostBlock, 20);

    // The limiters take their delays from their settings when reset, so the new rate's
    // look-ahead is in place before any block runs.
    updateDspSettings();
    mainLimiter.reset();
    truePeakLimiter.reset();

    gainReductionBuffer.setSize (2, maxBlockSize);
    gainReductionBuffer.clear();
    dryBuffer.setSize (numChannels, (int) hostSpec.maximumBlockSize);

    dryDelay.prepare (numChannels, (int) hostSpec.maximumBlockSize);
    gainReductionDelay.prepare (2, maxBlockSize);
}

void CorvaneAudioProcessor::setOversampling (float index)
{
    juce::Logger::writeToLog ("setOversampling called with: " + juce::String (index));

    const auto channels = (size_t) (numProcessChannels >= 2 ? 2 : 1);
    const auto maxBlockSize = (size_t) hostBlockSize.load();

    auto main = std::make_unique<HalfBandOversampler> (channels, (size_t) index, false, true);
    main->initProcessing (maxBlockSize);
    mainOversampler = std::move (main);

    auto meter = std::make_unique<HalfBandOversampler> (channels, 3, true, false);
    meter->initProcessing (maxBlockSize);
    meterOversampler = std::move (meter);
}

int CorvaneAudioProcessor::computeLatencySamples() const noexcept
{
    // Rounded, not truncated: the integer-latency sum can land a hair below the whole number.
    auto latency = mainOversampler != nullptr ? juce::roundToInt (mainOversampler->getLatencyInSamples()) : 0;

    if (overridable (Parameter::balanceBypassed) == 0.0f)
        latency += balanceProcessor.latencySamples;

    latency += juce::roundToInt ((double) limiterDelaySamples() / (1 << oversamplingIndex));

    if (isOn (Parameter::truePeakAware))
        latency += truePeakLimiter.lookaheadSamples + juce::roundToInt (truePeakLimiter.oversampler.getLatencyInSamples());

    if (! isOn (Parameter::weightBypassed))
        latency += (int) weightStage.latencySamples;

    return latency;
}

void CorvaneAudioProcessor::reportLatency()
{
    const auto latency = computeLatencySamples();
    setLatencySamples (latency);
    dryDelaySamples = latency;
    latencyChangePending = false;
}

//==============================================================================
void CorvaneAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // JUCE's VST3 wrapper calls this before every block on the audio thread: only a real change of
    // the flag may rebuild, and a real-time oversampling change is left to the timer handshake.
    const auto changed = isNonRealtime != this->isNonRealtime();
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    outputMeter.setNonRealtime (isNonRealtime);
    inputMeter.setNonRealtime (isNonRealtime);

    if (! changed || ! isPrepared)
        return;

    const juce::ScopedLock rebuilding (rebuildLock);
    const auto index = getEffectiveOversamplingIndex();

    if (index != oversamplingIndex)
        rebuildForOversampling (index);
}

void CorvaneAudioProcessor::timerCallback (int timerID)
{
    if (timerID == applyChangeTimer)
    {
        stopTimer (applyChangeTimer);

        // A change that a preparation or a bounce has settled meanwhile needs no suspension.
        if (! oversamplingChangePending && ! latencyChangePending)
            return;

        suspendProcessing (true);

        auto resumeDelayMs = 1;
        {
            const juce::ScopedLock rebuilding (rebuildLock);

            if (oversamplingChangePending.exchange (false) && isPrepared)
            {
                rebuildForOversampling (getEffectiveOversamplingIndex());
                resumeDelayMs = 2;
            }

            if (latencyChangePending.exchange (false))
                reportLatency();
        }

        // Always resume, even when a preparation took the pending change away meanwhile.
        startTimer (resumeTimer, resumeDelayMs);
    }
    else if (timerID == resumeTimer)
    {
        stopTimer (resumeTimer);

        // Asked for first: a block may start the moment the suspension lifts.
        fadeInRequested = true;
        suspendProcessing (false);
    }
}
