#include "ProcessorTestHost.h"

#include <ebur128.h>

namespace
{
    const char* const modeNames[] = { "Clean", "Open", "Vivid", "Vibrant", "Hot", "Striking" };
    const char* const factorNames[] = { "OFF", "2x", "4x", "8x", "16x", "32x" };

    /** One cycle of a sawtooth band-limited to 16 kHz for a given fundamental, to read by phase. */
    std::vector<double> sawCycle (double frequency, int length = 4096)
    {
        std::vector<double> cycle ((size_t) length);
        const auto twoPi = juce::MathConstants<double>::twoPi;

        for (int k = 1; k * frequency < 16000.0; ++k)
            for (int n = 0; n < length; ++n)
                cycle[(size_t) n] += std::sin (twoPi * k * n / length) / k;

        return cycle;
    }

    /** A few seconds of a dense stereo mix at 120 bpm (kick, snare, hats, crash, bass and a bright
        sawtooth chord) at a sample peak of -0.5 dBFS, as a mastered mix would arrive. */
    juce::AudioBuffer<float> programme (double rate, int numSamples)
    {
        const auto twoPi = juce::MathConstants<double>::twoPi;
        const auto beat = (int) (0.5 * rate);
        const double bassNotes[] = { 55.0, 55.0, 73.42, 49.0 };
        const double chord[] = { 220.0, 277.18, 329.63, 440.0 };

        std::vector<std::vector<double>> saws;
        for (auto f : chord)
            saws.push_back (sawCycle (f));

        juce::Random random (2024);
        juce::AudioBuffer<float> mix (2, numSamples);
        double kickPhase = 0.0, highPassed[2] {}, lastWhite[2] {}, smoothed[2] {};

        // Cymbal noise: one-pole high-pass at 5 kHz, then one-pole low-pass at 10 kHz.
        const auto highPole = std::exp (-twoPi * 5000.0 / rate), lowPole = std::exp (-twoPi * 10000.0 / rate);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto t = i / rate;
            const auto sinceBeat = (i % beat) / rate;
            const auto sinceEighth = (i % (beat / 2)) / rate;
            const auto sinceBar = (i % (4 * beat)) / rate;
            const auto beatInBar = (i / beat) % 4;

            kickPhase += twoPi * (48.0 + 110.0 * std::exp (-sinceBeat / 0.025)) / rate;
            const auto kick = 0.9 * std::exp (-sinceBeat / 0.15) * std::sin (kickPhase);

            const auto snareEnvelope = beatInBar % 2 == 1 ? std::exp (-sinceBeat / 0.08) : 0.0;
            const auto snare = snareEnvelope * (0.45 * (2.0 * random.nextDouble() - 1.0) + 0.3 * std::sin (twoPi * 185.0 * t));

            const auto bassFrequency = bassNotes[(i / (4 * beat)) % 4];
            double bass = 0.0;
            for (int k = 1; k <= 4; ++k)
                bass += 0.3 / k * std::sin (twoPi * k * bassFrequency * t);

            double out[2] {};

            for (int ch = 0; ch < 2; ++ch)
            {
                // The chord slightly detuned between the sides.
                double pad = 0.0;
                for (size_t note = 0; note < saws.size(); ++note)
                {
                    const auto cycles = chord[note] * (ch == 0 ? 1.0 : 1.003) * t;
                    pad += 0.07 * saws[note][(size_t) ((cycles - std::floor (cycles)) * 4096.0) & 4095];
                }

                const auto white = 2.0 * random.nextDouble() - 1.0;
                highPassed[ch] = highPole * (highPassed[ch] + white - lastWhite[ch]);
                lastWhite[ch] = white;
                smoothed[ch] = lowPole * smoothed[ch] + (1.0 - lowPole) * highPassed[ch];
                // Struck: a 1 ms rise, then the decay.
                const auto struck = [] (double since, double decay) { return juce::jmin (1.0, since / 0.001) * std::exp (-since / decay); };
                const auto cymbals = (0.6 * struck (sinceEighth, 0.03) + 0.4 * struck (sinceBar, 0.6)) * smoothed[ch];

                out[ch] = kick + snare + bass + pad + (ch == 0 ? 1.2 : 0.8) * cymbals;
            }

            mix.setSample (0, i, (float) out[0]);
            mix.setSample (1, i, (float) out[1]);
        }

        const auto peak = juce::jmax (mix.getMagnitude (0, 0, numSamples), mix.getMagnitude (1, 0, numSamples));
        mix.applyGain (juce::Decibels::decibelsToGain (-0.5f) / peak);
        return mix;
    }

    /** Kicks at -3 dBFS, each with a short burst of highs a few milliseconds in, whose samples
        stay at the kick's level while their inter-sample peaks go 3 dB over it. Driven hard, the
        kick's crest reaches full scale just before the burst's peaks: the steepest rise of the
        true-peak stage's gains lands on samples at full scale. The bursts sit at every offset
        from 1.5 to 3 ms after the crest, one per kick. */
    juce::AudioBuffer<float> kicksWithBursts (double rate, int numSamples)
    {
        const auto twoPi = juce::MathConstants<double>::twoPi;
        const auto spacing = (int) (0.1 * rate);
        juce::AudioBuffer<float> kicks (2, numSamples);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto kick = i / spacing;
            const auto since = (i % spacing) / rate;
            const auto level = 0.7 * std::exp (-since / 0.03) * std::sin (twoPi * 60.0 * since);
            const auto burstStart = (int) (rate / 240.0) + 72 + kick % 72;
            const auto intoBurst = i % spacing - burstStart;
            const auto sign = intoBurst >= 0 && intoBurst < 8 ? ((intoBurst / 2) % 2 == 0 ? 1.0 : -1.0) : 0.0;
            const auto value = sign != 0.0 ? sign * 0.7 * std::exp (-since / 0.03) : level;

            for (int ch = 0; ch < 2; ++ch)
                kicks.setSample (ch, i, (float) value);
        }

        return kicks;
    }

    /** Largest true peak over the channels in dBTP, by libebur128's BS.1770-4 meter. */
    double truePeakDbtp (const juce::AudioBuffer<float>& audio, double rate)
    {
        const auto numChannels = audio.getNumChannels();
        const auto numSamples = audio.getNumSamples();
        std::unique_ptr<ebur128_state, void (*) (ebur128_state*)> meter (ebur128_init ((unsigned) numChannels, (unsigned long) rate, EBUR128_MODE_TRUE_PEAK),
                                                                          [] (ebur128_state* s) { ebur128_destroy (&s); });
        std::vector<float> interleaved ((size_t) (numChannels * numSamples));

        for (int i = 0; i < numSamples; ++i)
            for (int ch = 0; ch < numChannels; ++ch)
                interleaved[(size_t) (i * numChannels + ch)] = audio.getSample (ch, i);

        ebur128_add_frames_float (meter.get(), interleaved.data(), (size_t) numSamples);

        double largest = 0.0;

        for (int ch = 0; ch < numChannels; ++ch)
        {
            double peak = 0.0;
            ebur128_true_peak (meter.get(), (unsigned) ch, &peak);
            largest = juce::jmax (largest, peak);
        }

        return juce::Decibels::gainToDecibels (largest, -300.0);
    }

    /** Largest true peak in dBTP read 4x through JUCE's maximum-quality half-band filters. */
    double detectorTruePeakDb (const juce::AudioBuffer<float>& audio)
    {
        constexpr int blockSize = 512;
        juce::dsp::Oversampling<float> oversampler ((size_t) audio.getNumChannels(), 2,
                                                    juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        oversampler.initProcessing (blockSize);
        auto largest = 0.0f;

        for (int start = 0; start + blockSize <= audio.getNumSamples(); start += blockSize)
        {
            const auto block = juce::dsp::AudioBlock<const float> (audio).getSubBlock ((size_t) start, blockSize);
            const auto up = oversampler.processSamplesUp (block);

            for (size_t ch = 0; ch < up.getNumChannels(); ++ch)
                for (size_t i = 0; i < up.getNumSamples(); ++i)
                    largest = juce::jmax (largest, std::abs (up.getSample ((int) ch, (int) i)));
        }

        return juce::Decibels::gainToDecibels ((double) largest, -300.0);
    }

    double samplePeakDb (const juce::AudioBuffer<float>& audio)
    {
        auto largest = 0.0f;

        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            largest = juce::jmax (largest, audio.getMagnitude (ch, 0, audio.getNumSamples()));

        return juce::Decibels::gainToDecibels ((double) largest, -300.0);
    }

    /** The input through a processor with True Peak Aware on, 12 dB of input gain, the mode and
        the oversampling index given, at 48 kHz in blocks of 512. */
    juce::AudioBuffer<float> renderDriven (const juce::AudioBuffer<float>& input, int mode, int oversamplingIndex)
    {
        CorvaneAudioProcessor processor;
        ProcessorTestHost host (processor);
        host.set ("modeChoice", (float) mode);
        host.set ("oversampling", (float) oversamplingIndex);
        host.set ("truePeakAware", 1.0f);
        host.set ("threshold", 12.0f);
        host.prepareAndResume (48000.0, 512);
        return host.render (input, 512);
    }
}

class TruePeakCeiling : public MessageLoopTest,
                        public ::testing::WithParamInterface<int> {};

// Driven 12 dB into the limiter, the output's true peak stays at the true-peak stage's design
// ceiling of -0.1 dBTP in every mode and at every factor, as an independent BS.1770-4 meter
// (libebur128) reads it.
TEST_P (TruePeakCeiling, TruePeakAwareHoldsMinusPointOneDbtpOnHardDrivenProgramme)
{
    constexpr double rate = 48000.0;
    const auto index = GetParam();

    // The highest factors run the main limiter at up to 1.5 MHz: a shorter stretch there.
    const auto seconds = index >= 5 ? 0.75 : index == 4 ? 1.25 : 2.5;
    const auto input = programme (rate, (int) (seconds * rate));

    // Keeps the shared art decoded between the processors below.
    CorvaneAudioProcessor keeper;

    for (int mode = 0; mode < 6; ++mode)
    {
        const auto output = renderDriven (input, mode, index);
        const auto measured = truePeakDbtp (output, rate);
        const auto detected = detectorTruePeakDb (output);

        // Two meters that interpolate differently: a BS.1770 meter's short windowed sinc, which
        // reads dense highs higher, and the steep half-band filters, which read noise higher.
        EXPECT_LE (measured, -0.1 + 0.05) << modeNames[mode] << " by the BS.1770 meter";
        EXPECT_LE (detected, -0.1 + 0.05) << modeNames[mode] << " through half-band filters";
        RecordProperty (std::string (modeNames[mode]) + "Dbtp", juce::String (measured, 3).toStdString());
    }
}



// Kick crests driven to full scale a few milliseconds ahead of bursts of highs: the true-peak
// stage's gains rise steeply there, and brought down to the host rate they used to dip just
// ahead of the rise, at 32x down to no reduction at all, so that a crest passed at 0 dBFS. Every
// sample stays at the ceiling and the true peak within 0.05 dB of it, in every mode.
TEST_P (TruePeakCeiling, TruePeakAwareHoldsItsCeilingOnFullScaleSamplesAheadOfPeaks)
{
    const auto index = GetParam();
    const auto input = kicksWithBursts (48000.0, 38400);
    CorvaneAudioProcessor keeper;

    for (int mode = 0; mode < 6; ++mode)
    {
        const auto output = renderDriven (input, mode, index);

        EXPECT_LE (samplePeakDb (output), -0.1 + 0.005) << modeNames[mode];
        EXPECT_LE (truePeakDbtp (output, 48000.0), -0.1 + 0.05) << modeNames[mode] << " by the BS.1770 meter";
        EXPECT_LE (detectorTruePeakDb (output), -0.1 + 0.05) << modeNames[mode] << " through half-band filters";
    }
}

INSTANTIATE_TEST_SUITE_P (OversamplingFactors, TruePeakCeiling, ::testing::Range (0, 6),
                          [] (const auto& param) { return std::string ("Oversampling") + factorNames[param.param]; });
