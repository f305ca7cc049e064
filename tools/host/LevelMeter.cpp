/*
 * Measures a stretch of audio from a start sample to the end of the buffer. Per-channel sample
 * peak and RMS come from JUCE's buffer methods. True peak and integrated loudness each come from
 * their own libebur128 state, fed by addFrames, which interleaves the channels one chunk at a
 * time. Every result is in dB, and -300 stands for silence or for a value that could not be
 * measured.
 */
#include "LevelMeter.h"

#include <ebur128.h>
#include <memory>

namespace
{
    double toDb (double gain)
    {
        // Zero or negative gain, and anything below -300 dB, maps to -300, so silence still gives
        // a finite number; gain 0.5 gives about -6.02 dB.
        return gain > 0.0 ? juce::jmax (-300.0, 20.0 * std::log10 (gain)) : -300.0;
    }

    struct StateDeleter
    {
        // ebur128_destroy takes the address of the state pointer, so the deleter passes the
        // address of its own parameter.
        void operator() (ebur128_state* state) const { ebur128_destroy (&state); }
    };

    using State = std::unique_ptr<ebur128_state, StateDeleter>;

    State makeState (int channels, double sampleRate, int mode)
    {
        // The rate is rounded to whole hertz, so 44100.4 becomes 44100. A failed init yields a
        // null State, which callers check.
        return State (ebur128_init ((unsigned int) channels, (unsigned long) std::lround (sampleRate), mode));
    }

    /** Feeds samples [from, to) to the meter in chunks (libebur128 takes interleaved frames),
        calling afterChunk() after each. */
    template <typename AfterChunk>
    void addFrames (ebur128_state* state, const juce::AudioBuffer<float>& audio, int from, int to, AfterChunk&& afterChunk)
    {
        constexpr int chunk = 4096;
        const auto channels = audio.getNumChannels();
        // One buffer sized for a full chunk is reused; a shorter last chunk fills only its first
        // frames * channels entries.
        std::vector<float> interleaved ((size_t) (chunk * channels));

        for (int offset = from; offset < to; offset += chunk)
        {
            const auto frames = juce::jmin (chunk, to - offset);

            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < frames; ++i)
                    interleaved[(size_t) (i * channels + ch)] = audio.getSample (ch, offset + i);

            ebur128_add_frames_float (state, interleaved.data(), (size_t) frames);
            afterChunk();
        }
    }

    /** The true peak of samples [start, end). The interpolator first hears what comes before
        start, without counting it: begun in the middle of running audio, it would read the jump
        from silence as an overshoot. */
    double truePeakFrom (const juce::AudioBuffer<float>& audio, double sampleRate, int start)
    {
        // Far more than the interpolator's filter spans.
        constexpr int leadIn = 1024;
        const auto channels = audio.getNumChannels();
        const auto state = makeState (channels, sampleRate, EBUR128_MODE_TRUE_PEAK);
        double truePeak = 0.0;

        if (state == nullptr)
            return truePeak;

        // The lead-in is fed without reading peaks from it. It is clamped at sample 0, so start
        // 300 feeds 300 frames and start 0 feeds none.
        addFrames (state.get(), audio, juce::jmax (0, start - leadIn), start, [] {});
        addFrames (state.get(), audio, start, audio.getNumSamples(), [&]
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                double channelPeak = 0.0;
                // This reads the peak of the chunk just added, and keeping the maximum after each
                // chunk covers everything from start on. A channel whose call fails is skipped.
                if (ebur128_prev_true_peak (state.get(), (unsigned int) ch, &channelPeak) == EBUR128_SUCCESS)
                    truePeak = juce::jmax (truePeak, channelPeak);
            }
        });

        return truePeak;
    }
}

Levels measureLevels (const juce::AudioBuffer<float>& audio, double sampleRate, int startSample)
{
    Levels levels;
    const auto channels = audio.getNumChannels();
    // A negative startSample becomes 0, and one past the end becomes numSamples, which leaves a
    // length of 0.
    const auto start = juce::jlimit (0, audio.getNumSamples(), startSample);
    const auto length = audio.getNumSamples() - start;

    for (int ch = 0; ch < channels; ++ch)
    {
        levels.peakDb.add ((float) toDb (audio.getMagnitude (ch, start, length)));
        levels.rmsDb.add ((float) toDb (audio.getRMSLevel (ch, start, length)));
    }

    // With no channels or no samples, only the per-channel arrays are filled; true peak and
    // loudness keep their -300 defaults.
    if (channels == 0 || length == 0)
        return levels;

    levels.truePeakDb = toDb (truePeakFrom (audio, sampleRate, start));

    const auto state = makeState (channels, sampleRate, EBUR128_MODE_I);
    double loudness = 0.0;

    if (state == nullptr)
        return levels;

    addFrames (state.get(), audio, start, audio.getNumSamples(), [] {});

    // Global loudness can come back as -infinity, for example when everything falls below the
    // gate; any non-finite result keeps the -300 default.
    if (ebur128_loudness_global (state.get(), &loudness) == EBUR128_SUCCESS && std::isfinite (loudness))
        levels.integratedLufs = loudness;

    return levels;
}
