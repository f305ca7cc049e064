/*
 * Hands the editor its peak and loudness readings and clears them on request. Each peak getter
 * takes the held levels and leaves a floor value in their place: -300 for input and output, -1 for
 * gain reduction. Loudness readouts come from the input or output meter, depending on the bypass
 * state. resetLoudness sets reset flags for the meters and drive state rather than clearing them
 * here, and writes floor values straight into the shared readings.
 */
#include "CorvaneAudioProcessor.h"

StereoLevels CorvaneAudioProcessor::takeInputPeaks() noexcept
{
    return meters.inputPeaks.take (-300.0f);
}

StereoLevels CorvaneAudioProcessor::takeOutputPeaks() noexcept
{
    return meters.outputPeaks.take (-300.0f);
}

StereoLevels CorvaneAudioProcessor::takeGainReductionPeaks() noexcept
{
    return meters.gainReductionPeaks.take (-1.0f);
}

void CorvaneAudioProcessor::resetMeterPeaks() noexcept
{
    // Each result is dropped; the calls are made only so the held peaks are taken and replaced by
    // their floors.
    takeInputPeaks();
    takeOutputPeaks();
    takeGainReductionPeaks();
}

float CorvaneAudioProcessor::getShortTermLoudness() const noexcept
{
    return loudnessSource().shortTermLoudness.load();
}

float CorvaneAudioProcessor::getIntegratedLoudness() const noexcept
{
    return loudnessSource().integratedLoudness.load();
}

const LoudnessMeter& CorvaneAudioProcessor::loudnessSource() const noexcept
{
    // While bypassed the host hears the input, so that is what the readout shows.
    const auto bypassed = globalBypassedValue != nullptr && globalBypassedValue->load() > 0.5f;
    return bypassed ? inputMeter : outputMeter;
}

void CorvaneAudioProcessor::resetLoudness() noexcept
{
    // The audio thread owns the drive state; it clears it at its next block.
    driveResetRequested = true;
    // The shown drive level drops at once, even though the audio-thread state waits for the flag.
    meters.driveLevel = 0.0f;

    outputMeter.resetRequested = true;
    inputMeter.resetRequested = true;

    meters.shortTermIn = -300.0f;
    meters.shortTermOut = -30.0f;
    meters.integratedOut = -300.0f;
    meters.truePeakDb = -100.0f;
    meters.truePeakLinear = 0.0f;

    assistant.midMeter.resetRequested = true;
    assistant.sideMeter.resetRequested = true;
    assistant.midLoudness = -300.0f;
    assistant.sideLoudness = -300.0f;
}
