#include "LevelMeter.h"

#include <ebur128.h>
#include <memory>

namespace
{
    double toDb (double gain)
    {
        return gain > 0.0 ? juce::jmax (-300.0, 20.0 * std::log10 (gain)) : -300.0;
    }

    struct StateDeleter
    {
        void operator() (ebur128_state* state) const { ebur128_destroy (&state); }
    };
}

Levels measureLevels (const juce::AudioBuffer<float>& audio, double sampleRate, int startSample)
{
    Levels levels;
    const auto channels = audio.getNumChannels();
    const auto start = juce::jlimit (0, audio.getNumSamples(), startSample);
    const auto length = audio.getNumSamples() - start;

    for (int ch = 0; ch < channels; ++ch)
    {
        levels.peakDb.add ((float) toDb (audio.getMagnitude (ch, start, length)));
        levels.rmsDb.add ((float) toDb (audio.getRMSLevel (ch, start, length)));
    }

    if (channels == 0 || length == 0)
        return levels;

    std::unique_ptr<ebur128_state, StateDeleter> state (ebur128_init ((unsigned int) channels, (unsigned long) std::lround (sampleRate),
                                                                      EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK));
    if (state == nullptr)
        return levels;

    // libebur128 takes interleaved frames.
    constexpr int chunk = 4096;
    std::vector<float> interleaved ((size_t) (chunk * channels));

    for (int offset = start; offset < audio.getNumSamples(); offset += chunk)
    {
        const auto frames = juce::jmin (chunk, audio.getNumSamples() - offset);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < frames; ++i)
                interleaved[(size_t) (i * channels + ch)] = audio.getSample (ch, offset + i);

        ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) frames);
    }

    double truePeak = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        double channelPeak = 0.0;
        if (ebur128_true_peak (state.get(), (unsigned int) ch, &channelPeak) == EBUR128_SUCCESS)
            truePeak = juce::jmax (truePeak, channelPeak);
    }

    levels.truePeakDb = toDb (truePeak);

    double loudness = 0.0;
    if (ebur128_loudness_global (state.get(), &loudness) == EBUR128_SUCCESS && std::isfinite (loudness))
        levels.integratedLufs = loudness;

    return levels;
}
