/*
 * Synthesises test audio sample by sample into two-channel buffers. makeTestSignal sums a kick,
 * bass, chord pad, off-beat hats and per-channel noise on a fixed tempo grid. It then scales the
 * whole buffer so its largest absolute sample sits at the requested peak. makeSine writes one sine
 * identically to both channels.
 */
#include "TestSignal.h"

#include <cmath>

juce::AudioBuffer<float> makeTestSignal (double sampleRate, double seconds, float peakDb)
{
    // Rounds to the nearest sample: 48000 Hz for 10 s gives 480000 samples.
    const auto numSamples = (int) std::lround (sampleRate * seconds);
    juce::AudioBuffer<float> buffer (2, numSamples);
    // The fixed seed makes every call produce the same noise, so renders can be compared.
    juce::Random random (1234);

    const double twoPi = juce::MathConstants<double>::twoPi;
    // One beat lasts about 0.484 s. beatPos runs from 0 to 1 within each beat, and bar counts
    // groups of four beats.
    const double beat = 60.0 / 124.0;
    const double chord[] = { 220.0, 277.18, 329.63, 440.0 };
    const double bassNotes[] = { 55.0, 55.0, 73.42, 65.41 };

    float pink[2][3] {};
    double kickPhase = 0.0, bassPhase = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        const double beatPos = std::fmod (t, beat) / beat;
        const int bar = (int) (t / (4.0 * beat));

        // Kick: a falling sine with a fast decay on every beat.
        const double kickFreq = 45.0 + 120.0 * std::exp (-beatPos * 40.0);
        // The phase is accumulated because the frequency sweeps from 165 Hz at each beat start
        // down to 45 Hz; taking the sine of frequency times t would jump as it changed.
        kickPhase += twoPi * kickFreq / sampleRate;
        const double kick = std::sin (kickPhase) * std::exp (-beatPos * 9.0);

        bassPhase += twoPi * bassNotes[bar % 4] / sampleRate;
        const double bass = 0.35 * std::sin (bassPhase) * (0.6 + 0.4 * std::exp (-beatPos * 3.0));

        double pad = 0.0;
        for (auto f : chord)
            pad += std::sin (twoPi * f * t + f);
        pad *= 0.06 * (0.8 + 0.2 * std::sin (twoPi * 0.25 * t));

        // The half-beat shift puts the hat bursts on the off-beats.
        const double hatPos = std::fmod (t + beat * 0.5, beat) / beat;
        const double hatEnvelope = std::exp (-hatPos * 60.0);

        for (int ch = 0; ch < 2; ++ch)
        {
            // Paul Kellet's economy pink filter over white noise.
            const float white = random.nextFloat() * 2.0f - 1.0f;
            auto& p = pink[ch];
            p[0] = 0.99765f * p[0] + white * 0.0990460f;
            p[1] = 0.96300f * p[1] + white * 0.2965164f;
            p[2] = 0.57000f * p[2] + white * 1.0526913f;
            const float pinkNoise = (p[0] + p[1] + p[2] + white * 0.1848f) * 0.05f;

            const double pan = ch == 0 ? 0.9 : 1.1;
            const double sample = 0.55 * kick + bass + pad * pan + 0.15 * white * hatEnvelope + pinkNoise;
            buffer.setSample (ch, i, (float) sample);
        }
    }

    const auto peak = buffer.getMagnitude (0, numSamples);
    // At -3 dB the gain is about 0.708 divided by the measured peak. A silent or empty buffer has
    // peak 0 and is left unscaled.
    if (peak > 0.0f)
        buffer.applyGain (juce::Decibels::decibelsToGain (peakDb) / peak);

    return buffer;
}

juce::AudioBuffer<float> makeSine (double sampleRate, double seconds, double frequency, float peakDb)
{
    const auto numSamples = (int) std::lround (sampleRate * seconds);
    juce::AudioBuffer<float> buffer (2, numSamples);
    const auto gain = juce::Decibels::decibelsToGain (peakDb);

    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = gain * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate);
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, value);
    }

    return buffer;
}
