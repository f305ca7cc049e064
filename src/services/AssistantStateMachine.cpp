/*
 * Runs a suggest-a-start run as a timer-driven state machine on the message thread, where each
 * tick runs the handler for `timerState` and the handler reschedules the timer or moves to the
 * next state. States go 0 (wait for signal), 1 (wait for the audio thread's collection), 3 (wait
 * for the engine thread's answer), 4 (announce), 5 (second gain pass and commit) and 6 (one log a
 * minute later). The handlers share the atomics that the audio and engine threads publish. A
 * failed or empty run turns the override table off, so nothing is committed. The local rules below
 * turn medians and loudness into request values and parameter amounts.
 */
#include "AssistantLumora.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ParameterIDs.h"

namespace
{
    constexpr float minInputGain = 0.0f, maxInputGain = 18.0f;
    constexpr float secondPassLimit = 3.0f;
    constexpr float releaseFloor = 0.3f;

    // Loudness target for the first gain pass: with no choice (-1) it is -9, and choice 1 or any
    // other unlisted value gives -10.
    float firstPassTarget (int loudnessChoice)
    {
        switch (loudnessChoice)
        {
            case -1: return -9.0f;
            case 0:  return -12.0f;
            case 2:  return -8.5f;
            case 3:  return -7.0f;
            default: return -10.0f;
        }
    }

    // Unlike the first pass, -1 falls to the default -9 here, and choice 1 is listed explicitly.
    float secondPassTarget (int loudnessChoice)
    {
        switch (loudnessChoice)
        {
            case 0:  return -12.0f;
            case 1:  return -10.0f;
            case 2:  return -8.5f;
            case 3:  return -7.0f;
            default: return -9.0f;
        }
    }
}

//==============================================================================
void AssistantLumora::timerCallback()
{
    switch (timerState.load())
    {
        // The first tick with signal only announces it; the collection starts on the next tick.
        case 0: signalDetected ? startCollecting() : awaitSignal(); break;
        case 1: awaitCollection(); break;
        case 3: applyAnswer(); break;
        case 4: announceFineTuning(); break;
        case 5: fineTuneAndCommit(); break;
        case 6: logMinuteAfterCommit(); break;
        default: break;
    }
}

void AssistantLumora::awaitSignal()
{
    if (silenceSeen && ! waitingAnnounced)
    {
        setStatus (feedAudioText, false);
        waitingAnnounced = true;
    }

    startTimer (intervals.signalPoll);
}

void AssistantLumora::startCollecting()
{
    if (! signalAnnounced)
    {
        setStatus (settingLevelText, true);
        signalAnnounced = true;
        startTimer (intervals.firstTick);
        return;
    }

    // A run started before the host prepared the plug-in gets its meters now that audio flows.
    if (! metersPrepared)
        setupLoudnessMeters (processor.hostSampleRate, processor.hostBlockSize);

    // The audio stage is set before the timer state, so `process` begins collecting band readings
    // as soon as the measurement switch below turns on.
    audioStage = 1;
    timerState = 1;
    setOverrideValue ("balanceMeasurementButton", 1.0f);
    startTimer (intervals.afterStart);
}

void AssistantLumora::awaitCollection()
{
    if (audioStage.load (std::memory_order_acquire) == 2)
        handOverToRequest();
    else
        startTimer (intervals.whileCollecting);
}

void AssistantLumora::handOverToRequest()
{
    // State 2 has no handler, so a stray tick during the hand-over does nothing.
    timerState = 2;

    // The output meter measured nothing (the host's transport stood still, say): no gain can be
    // suggested from it, so nothing is asked and nothing is committed.
    if (! (measuredLoudness.load() > -300.0f))
    {
        // The negated comparison also catches a NaN loudness.
        endRunWithNothingMeasured();
        return;
    }

    for (int band = 1; band <= 6; ++band)
        bandMedians[(size_t) band - 1] = medianOfBand (readings, band);

    midLoudness = midMeter.integratedLoudness.load();
    sideLoudness = sideMeter.integratedLoudness.load();

    applyGainSuggestion();
    computeWidthDifferences();
    computeBalanceDifferences();
    computeWeightDifferences();
    computeSoftSatMeasures();

    setOverrideValue ("balanceMeasurementButton", 0.0f);

    // The engine thread reads the request values once it sees state 3.
    audioStage = 3;
    // The request values must all be written before this release store, since the engine thread
    // reads them after its acquire load sees 3.
    timerState.store (3, std::memory_order_release);
    notify();

    // Clearing the hold here means the peak read in `applyAnswer` covers only the time after the
    // first gain suggestion.
    processor.meters.meterHold = 0.0f;
    measurementComplete = true;
    setStatus (contactingText, true);
    startTimer (intervals.afterHandOver);
}

void AssistantLumora::applyAnswer()
{
    if (requestPending.load (std::memory_order_acquire))
    {
        startTimer (intervals.whileAwaitingAnswer);
        return;
    }

    // This failure path also covers a 403 or NO_ACCESS answer, which `noAccess` then turns into
    // the unavailable text.
    if (requestFailed)
    {
        endFailedRun();
        return;
    }

    maxGainReduction = juce::jmax (processor.meters.meterHold.load(), maxGainReduction);

    applyReleaseSuggestion();
    applyModeSuggestion();
    setOverrideValue (ParameterIDs::width, serverAmounts.widthAmount);

    applyBalanceSuggestion();
    setOverrideValue (ParameterIDs::weight, serverAmounts.weightAmount);
    applySoftSatSuggestion();

    timerState = 4;
    processor.outputMeter.resetRequested = true;
    setStatus (connectedText, false);
    startTimer (intervals.afterAnswer);
}

void AssistantLumora::endRunWithNothingMeasured()
{
    // The engine thread is stopped first, so it cannot send a request from the values of this
    // empty run.
    stopEngineThread (threadStopWaitMs);
    requestPending = false;
    requestFailed = true;
    measurementComplete = true;
    audioStage = 3;
    timerState = 3;
    endFailedRun();
}

void AssistantLumora::endFailedRun()
{
    // Switching the table off discards every override value, so the parameters keep what they had
    // before the run.
    overridesActive = false;
    stopLoudnessMeters();
    processor.outputMeter.resetRequested = true;
    stopTimer();
    setStatus (noAccess ? unavailableText : connectionFailedText, false);
    stopEngineThread (threadStopWaitMs);
}

void AssistantLumora::announceFineTuning()
{
    setStatus (fineTuningText, true);
    timerState = 5;
    startTimer (intervals.afterAnnouncement);
}

void AssistantLumora::fineTuneAndCommit()
{
    // The loudness is measured again after the first pass has been playing, and that new value
    // drives the second pass.
    measuredLoudness = processor.outputMeter.integratedLoudness.load();
    applySecondGainPass();
    commitOverrides();

    processor.outputMeter.resetRequested = true;
    processor.meters.truePeakLinear = 0.0f;
    processor.meters.truePeakDb = -100.0f;

    measurementComplete = true;
    setStatus (committedText, false);
    stopLoudnessMeters();
    startTimer (intervals.afterCommit);
    stopEngineThread (threadStopWaitMs);

    // The 60 s timer started above makes the next tick state 6, which logs once and then stops the
    // timer.
    processor.analytics.logEvent ("parameter_snapshot_after_ai_use", true, {});
    timerState = 6;
}

void AssistantLumora::logMinuteAfterCommit()
{
    processor.analytics.logEvent ("parameter_snapshot_minute_after_ai_use", true, {});
    stopTimer();
}

//==============================================================================
float AssistantLumora::hostOutputDb() const
{
    // Falls back to 0 dB when the output parameter is missing.
    if (auto* output = processor.apvts.getParameter (ParameterIDs::output))
        return output->convertFrom0to1 (output->getValue());

    return 0.0f;
}

float AssistantLumora::medianOfBand (const juce::dsp::Matrix<float>& readings, int band)
{
    std::vector<float> column;

    for (size_t row = 0; row < readings.getNumRows(); ++row)
        column.push_back (readings (row, (size_t) band - 1));

    if (column.empty())
        return 0.0f;

    std::sort (column.begin(), column.end());
    const auto middle = column.size() / 2;

    return column.size() % 2 != 0 ? column[middle]
                                  : (column[middle - 1] + column[middle]) * 0.5f;
}

int AssistantLumora::suggestedMode (int tonal, int loudness, float maxGainReductionDb)
{
    // Rows by loudness choice (0, 1, 2, any other); columns g <= 2, 2 < g <= 4, g > 4.
    static constexpr int controlled[4][3] = { { 1, 0, 0 }, { 3, 2, 1 }, { 3, 2, 1 }, { 3, 3, 2 } };
    // With tonal 1, loudness 2 and 3 dB of reduction, the row is 2 and the column is 1, which
    // gives mode 4. Exactly 2 dB falls in column 0.
    static constexpr int lively[4][3]     = { { 2, 1, 0 }, { 4, 3, 2 }, { 5, 4, 3 }, { 5, 5, 4 } };

    const auto row = loudness >= 0 && loudness <= 2 ? loudness : 3;
    const auto column = maxGainReductionDb > 4.0f ? 2 : (maxGainReductionDb > 2.0f ? 1 : 0);

    return tonal == 0 ? controlled[row][column] : lively[row][column];
}

void AssistantLumora::applyGainSuggestion()
{
    // For example, -14 LUFS measured with loudness choice 2 (-8.5) and 0 dB output gives an excess
    // of -5.5, so the threshold becomes 5.5 (capped at 18). Any positive excess gives 0.
    const auto excess = measuredLoudness.load() - (firstPassTarget (loudnessChoice) + hostOutputDb());
    setOverrideValue (ParameterIDs::threshold, excess > 0.0f ? minInputGain : juce::jmin (maxInputGain, -excess));
}

void AssistantLumora::computeWidthDifferences()
{
    requestValues[0] = widthTarget;
    requestValues[1] = midLoudness.load() - sideLoudness.load();
}

void AssistantLumora::computeBalanceDifferences()
{
    // This is the relative distance from the reference. A band-3 median of 0.25 gives about 0.226,
    // and no reference is zero, so the division is defined.
    for (size_t band = 0; band < 6; ++band)
        requestValues[2 + band] = std::abs (balanceReference[band] - bandMedians[band]) / balanceReference[band];
}

void AssistantLumora::computeWeightDifferences()
{
    // Band 1 has no weight reference, so its difference is always 0. The other bands count only
    // the shortfall below the reference, clipped at 0.
    requestValues[8] = 0.0f;

    for (size_t band = 1; band < 6; ++band)
        requestValues[8 + band] = juce::jmax (weightReference[band - 1] - bandMedians[band], 0.0f);
}

void AssistantLumora::computeSoftSatMeasures()
{
    for (size_t band = 0; band < 6; ++band)
        requestValues[14 + band] = bandMedians[band];
}

void AssistantLumora::applyReleaseSuggestion()
{
    // 4 dB of peak reduction gives a release of 2. Anything under 0.6 dB gives the 0.3 floor.
    setOverrideValue (ParameterIDs::release, juce::jmax (maxGainReduction * 0.5f, releaseFloor));
}

void AssistantLumora::applyModeSuggestion()
{
    setOverrideValue (ParameterIDs::modeChoice, (float) suggestedMode (tonalChoice, loudnessChoice, maxGainReduction));
}

void AssistantLumora::applyBalanceSuggestion()
{
    // The cap is written back into `serverAmounts`, which is kept from run to run.
    serverAmounts.balanceAmount = juce::jmin (serverAmounts.balanceAmount, tonalChoice == 1 ? 5.0f : 7.5f);
    setOverrideValue (ParameterIDs::balance, serverAmounts.balanceAmount);
}

void AssistantLumora::applySoftSatSuggestion()
{
    setOverrideValue (ParameterIDs::softSat, serverAmounts.softSatAmount);
    setOverrideValue (ParameterIDs::softSatMode, serverAmounts.softSatModeValue);
}

void AssistantLumora::applySecondGainPass()
{
    const auto excess = measuredLoudness.load() - (secondPassTarget (loudnessChoice) + hostOutputDb());

    // An excess of more than 3 dB either way leaves the first-pass threshold unchanged.
    if (std::abs (excess) > secondPassLimit)
        return;

    // This reads the override value, not the host parameter, so the correction builds on the first
    // pass. An excess of -1 raises it by 1.
    const auto current = readOverridable (processor.apvts.getRawParameterValue (ParameterIDs::threshold));
    setOverrideValue (ParameterIDs::threshold, juce::jlimit (minInputGain, maxInputGain, current - excess));
}
