#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace testing_support
{
    /** Builds a test programme segment by segment: sines (same level on every channel, phase
        carried across segments), silence and noise. */
    class Programme
    {
    public:
        Programme (double sampleRate, int numChannels)
            : rate (sampleRate), channels ((size_t) numChannels) {}

        Programme& tone (double dbfs, double seconds, double hz = 1000.0)
        {
            const auto amplitude = std::pow (10.0, dbfs / 20.0);
            const auto step = juce::MathConstants<double>::twoPi * hz / rate;

            for (int i = 0; i < samplesIn (seconds); ++i, phase += step)
                for (auto& channel : channels)
                    channel.push_back ((float) (amplitude * std::sin (phase)));

            return *this;
        }

        Programme& silence (double seconds)
        {
            for (auto& channel : channels)
                channel.resize (channel.size() + (size_t) samplesIn (seconds), 0.0f);

            return *this;
        }

        /** Uniform noise, independent per channel. */
        Programme& noise (double peak, double seconds, juce::Random& random)
        {
            for (int i = 0; i < samplesIn (seconds); ++i)
                for (auto& channel : channels)
                    channel.push_back ((float) (peak * (2.0 * random.nextDouble() - 1.0)));

            return *this;
        }

        int getNumSamples() const   { return (int) channels.front().size(); }

        juce::AudioBuffer<float> build() const
        {
            juce::AudioBuffer<float> buffer ((int) channels.size(), getNumSamples());

            for (size_t c = 0; c < channels.size(); ++c)
                buffer.copyFrom ((int) c, 0, channels[c].data(), getNumSamples());

            return buffer;
        }

    private:
        int samplesIn (double seconds) const    { return (int) std::lround (seconds * rate); }

        double rate, phase = 0.0;
        std::vector<std::vector<float>> channels;
    };

    /** A view of part of a buffer, sharing its samples. */
    inline juce::AudioBuffer<float> section (const juce::AudioBuffer<float>& audio, int start, int length)
    {
        return juce::AudioBuffer<float> (const_cast<float* const*> (audio.getArrayOfReadPointers()),
                                         audio.getNumChannels(), start, length);
    }

    /** Hands the audio over in blocks of the given size (the last one shorter), calling
        afterBlock (samplesSoFar) after each. */
    template <typename Consumer, typename AfterBlock>
    void feedInBlocks (const juce::AudioBuffer<float>& audio, int blockSize, Consumer&& consume, AfterBlock&& afterBlock)
    {
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            const auto length = juce::jmin (blockSize, audio.getNumSamples() - start);
            consume (section (audio, start, length));
            afterBlock (start + length);
        }
    }

    /** Uniform noise of a given peak, independent per channel. */
    inline juce::AudioBuffer<float> noise (int channels, int numSamples, float peak, juce::int64 seed = 1)
    {
        juce::Random random (seed);
        juce::AudioBuffer<float> buffer (channels, numSamples);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, peak * (random.nextFloat() * 2.0f - 1.0f));

        return buffer;
    }

    /** Index of the largest magnitude in one channel. */
    inline int peakIndex (const juce::AudioBuffer<float>& buffer, int channel)
    {
        const auto* samples = buffer.getReadPointer (channel);
        return (int) (std::max_element (samples, samples + buffer.getNumSamples(),
                                        [] (float a, float b) { return std::abs (a) < std::abs (b); }) - samples);
    }
}
