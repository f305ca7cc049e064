#include "AssistantLumora.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ParameterIDs.h"

namespace
{
    constexpr float signalThreshold = 0.01f;
    constexpr int numReadings = 6;

    /** The largest sample value over each channel (signed), taken as a magnitude; 0 without samples. */
    float blockLevel (const juce::dsp::AudioBlock<float>& block) noexcept
    {
        float level = 0.0f;

        for (size_t channel = 0; channel < block.getNumChannels(); ++channel)
        {
            const auto* samples = block.getChannelPointer (channel);
            auto largest = -std::numeric_limits<float>::infinity();

            for (size_t i = 0; i < block.getNumSamples(); ++i)
                if (samples[i] > largest)
                    largest = samples[i];

            if (std::isfinite (largest))
                level = juce::jmax (level, std::abs (largest));
        }

        return level;
    }
}

AssistantLumora::AssistantLumora (CorvaneAudioProcessor& p)
    : juce::Thread ("Assistant Thread"),
      processor (p)
{
    initialiseOverrideIDs();
}

AssistantLumora::~AssistantLumora()
{
    stopTimer();
    overridesActive = false;

    stopEngineThread (10000);
}

//==============================================================================
void AssistantLumora::startMeasure (int tonal, int loudness, int aggressivity)
{
    ++processor.analytics.numAiUses;

    stopRun();
    resetMeasurement();
    setStatus (startingText, false);

    captureOverrides();

    tonalChoice = tonal;
    loudnessChoice = loudness;
    aggressivityChoice = aggressivity;

    readServiceSettings();

    startThread (juce::Thread::Priority::normal);

    // Neutral values; "modeChoice", "softSatMode" and the measurement switch keep their captured values.
    setOverrideValue (ParameterIDs::matchGainButton, 0.0f);
    setOverrideValue (ParameterIDs::stereoLink, 0.0f);
    setOverrideValue (ParameterIDs::release, 3.0f);
    setOverrideValue (ParameterIDs::balanceBypassed, 0.0f);
    setOverrideValue (ParameterIDs::threshold, 0.0f);
    setOverrideValue (ParameterIDs::width, 0.0f);
    setOverrideValue (ParameterIDs::balance, 0.0f);
    setOverrideValue (ParameterIDs::softSat, 0.0f);
    setOverrideValue (ParameterIDs::weight, 0.0f);

    setupLoudnessMeters (processor.hostSampleRate, processor.hostBlockSize);

    measuring = true;
    startTimer (intervals.signalPoll);
}

void AssistantLumora::readServiceSettings()
{
    const auto& settings = processor.analytics.shippedSettings;
    serviceAddress = WebService::endpoint (&settings, suggestPath);

    // The key ends up in a header line, so only letters and digits are taken.
    const auto key = settings.getValue (apiKeySetting).trim();
    apiKey = key.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") ? key : juce::String();
}

void AssistantLumora::resetToIdle()
{
    stopRun();
    overridesActive = false;
    clearRunState();
}

void AssistantLumora::stopRun()
{
    stopEngineThread (threadStopWaitMs);
    stopTimer();
}

void AssistantLumora::clearRunState()
{
    measuring = false;
    signalDetected = false;
    measurementComplete = false;
    audioStage = 0;
    timerState = 0;

    requestPending = true;
    requestFailed = false;
    noAccess = false;

    setStatus (noticeText, false);

    tonalChoice = -1;
    loudnessChoice = -1;
    aggressivityChoice = -1;
}

void AssistantLumora::resetMeasurement()
{
    clearRunState();

    silenceSeen = false;
    signalAnnounced = false;
    waitingAnnounced = false;
    maxGainReduction = 0.0f;
    measuredLoudness = -300.0f;
    midLoudness = -300.0f;
    sideLoudness = -300.0f;
    bandMedians.fill (0.0f);

    processor.meters.meterHold = 0.0f;
    metersPrepared = false;
    midMeter.resetRequested = true;
    sideMeter.resetRequested = true;
    processor.outputMeter.resetRequested = true;
}

juce::String AssistantLumora::getStatusText() const
{
    const juce::SpinLock::ScopedLockType lock (statusLock);
    return statusText;
}

void AssistantLumora::setStatus (const juce::String& text, bool busy)
{
    {
        const juce::SpinLock::ScopedLockType lock (statusLock);
        statusText = text;
    }

    isBusy = busy;
}

//==============================================================================
void AssistantLumora::setupLoudnessMeters (double sampleRate, int samplesPerBlock)
{
    if (sampleRate <= 0.0 || samplesPerBlock <= 0)
        return;

    for (auto* meter : { &midMeter, &sideMeter })
        meter->prepare (sampleRate, 1, samplesPerBlock, 20);

    for (auto* meter : { &midMeter, &sideMeter })
    {
        if (! meter->isThreadRunning())
        {
            meter->measurement.setSkipSilence (false);
            meter->startThread (juce::Thread::Priority::normal);
        }
    }

    metersPrepared.store (true, std::memory_order_release);
}

void AssistantLumora::stopLoudnessMeters()
{
    // Both are asked first, so each finishes its current cycle while the other does.
    for (auto* meter : { &midMeter, &sideMeter })
    {
        meter->signalThreadShouldExit();
        meter->notify();
    }

    for (auto* meter : { &midMeter, &sideMeter })
        meter->waitForThreadToExit (threadStopWaitMs);
}

//==============================================================================
void AssistantLumora::process (const juce::dsp::AudioBlock<float>& input) noexcept
{
    if (! measuring.load (std::memory_order_acquire))
        return;

    if (! signalDetected.load (std::memory_order_acquire))
    {
        if (blockLevel (input) <= signalThreshold)
        {
            if (! silenceSeen.load (std::memory_order_relaxed))
                silenceSeen.store (true, std::memory_order_relaxed);

            return;
        }

        signalDetected.store (true, std::memory_order_release);
    }

    if (measurementComplete.load (std::memory_order_acquire))
        return;

    auto stage = audioStage.load (std::memory_order_acquire);

    if (stage == 0)
    {
        // The block in which signal first arrived: everything is measured from here on, and a
        // band reading published before it belongs to other audio.
        readingCount = 0;
        processor.balanceProcessor.measurementTaken = true;
        processor.outputMeter.resetRequested = true;
        midMeter.resetRequested = true;
        sideMeter.resetRequested = true;
        audioStage.compare_exchange_strong (stage, -1, std::memory_order_acq_rel);
    }
    else if (stage == 1)
    {
        collectBandReading();
        pushMidSide (input);
    }
}

void AssistantLumora::collectBandReading() noexcept
{
    auto& balance = processor.balanceProcessor;
    balance.measurementWindowSeconds = 1.0f;

    if (! balance.measurementTaken && readingCount < numReadings)
    {
        for (int band = 0; band < 6; ++band)
            readings ((size_t) readingCount, (size_t) band) = balance.bandMeasurements[(size_t) band];

        balance.measurementTaken = true;
        ++readingCount;
    }

    if (readingCount < numReadings)
        return;

    // The loudness and the readings are published with the stage that hands them over. After a
    // reset the exchange fails, and the next run writes its own before its hand-over.
    measuredLoudness.store (processor.outputMeter.integratedLoudness.load(), std::memory_order_relaxed);

    auto expected = 1;
    audioStage.compare_exchange_strong (expected, 2, std::memory_order_acq_rel);
    balance.measurementWindowSeconds = 3.0f;
}

void AssistantLumora::pushMidSide (const juce::dsp::AudioBlock<float>& input) noexcept
{
    if (input.getNumChannels() < 2 || ! metersPrepared.load (std::memory_order_acquire))
        return;

    // The buffers are sized once, so a larger host block goes to the meters in pieces.
    const auto capacity = (size_t) midBuffer.getNumSamples();
    auto* mid = midBuffer.getWritePointer (0);
    auto* side = sideBuffer.getWritePointer (0);

    for (size_t start = 0; start < input.getNumSamples(); start += capacity)
    {
        const auto numSamples = juce::jmin (capacity, input.getNumSamples() - start);
        const auto* left = input.getChannelPointer (0) + start;
        const auto* right = input.getChannelPointer (1) + start;

        for (size_t i = 0; i < numSamples; ++i)
        {
            mid[i] = (left[i] + right[i]) * 0.5f;
            side[i] = (left[i] - right[i]) * 0.5f;
        }

        midMeter.pushSamples (juce::dsp::AudioBlock<float> (midBuffer).getSubBlock (0, numSamples));
        sideMeter.pushSamples (juce::dsp::AudioBlock<float> (sideBuffer).getSubBlock (0, numSamples));
    }
}

//==============================================================================
void AssistantLumora::run()
{
    while (! threadShouldExit())
    {
        if (timerState.load (std::memory_order_acquire) == 3 && requestPending.load (std::memory_order_acquire))
        {
            sendSuggestRequest (tonalChoice, loudnessChoice, aggressivityChoice);

            // A stopped run publishes nothing: whoever stopped it resets the flags next.
            if (threadShouldExit())
                return;

            requestPending.store (false, std::memory_order_release);
        }

        wait (intervals.requestPoll);
    }
}

void AssistantLumora::stopEngineThread (int timeoutMs)
{
    signalThreadShouldExit();
    cancelLiveRequest();
    notify();

    // A cancelled request returns well within the wait. Should one ever not, waiting on is still
    // better than killing the thread, or than a next run whose start finds it running and so
    // starts no thread of its own.
    if (! waitForThreadToExit (timeoutMs))
        waitForThreadToExit (-1);
}

void AssistantLumora::cancelLiveRequest()
{
    const std::scoped_lock lock (requestLock);

    if (liveRequest != nullptr)
        liveRequest->cancel();
}
