#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Deterministic stereo programme-like material: a kick and bass line, a chord pad, hats and pink
    noise, with occasional loud transients that make a limiter work. */
juce::AudioBuffer<float> makeTestSignal (double sampleRate, double seconds, float peakDb = -3.0f);

/** A stereo sine of the given frequency and peak level. */
juce::AudioBuffer<float> makeSine (double sampleRate, double seconds, double frequency, float peakDb);
