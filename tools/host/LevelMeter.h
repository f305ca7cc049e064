#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Levels of a stretch of audio: sample peak and RMS per channel, and the true peak and
    integrated loudness measured by libebur128 (ITU-R BS.1770-4). */
struct Levels
{
    juce::Array<float> peakDb, rmsDb;
    double truePeakDb = -300.0, integratedLufs = -300.0;
};

/** Measures the audio from startSample to the end. */
Levels measureLevels (const juce::AudioBuffer<float>& audio, double sampleRate, int startSample = 0);
