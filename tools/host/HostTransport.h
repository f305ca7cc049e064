#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <atomic>

/** The host's transport as the plug-in sees it: playing at 120 bpm in 4/4 with the position
    advancing block by block, or standing still. */
class HostTransport : public juce::AudioPlayHead
{
public:
    void setPlaying (bool shouldPlay) noexcept         { playing = shouldPlay; }
    void setSampleRate (double newRate) noexcept       { sampleRate = newRate; }
    void rewind() noexcept                             { position = 0; }

    /** Called by the audio thread after each block. */
    void advance (int numSamples) noexcept
    {
        if (playing)
            position += numSamples;
    }

    juce::Optional<PositionInfo> getPosition() const override
    {
        constexpr double bpm = 120.0;
        const auto samples = position.load();
        const auto seconds = (double) samples / sampleRate.load();
        const auto quarterNotes = seconds * bpm / 60.0;

        PositionInfo info;
        info.setIsPlaying (playing);
        info.setBpm (bpm);
        info.setTimeSignature (TimeSignature { 4, 4 });
        info.setTimeInSamples (samples);
        info.setTimeInSeconds (seconds);
        info.setPpqPosition (quarterNotes);
        info.setPpqPositionOfLastBarStart (std::floor (quarterNotes / 4.0) * 4.0);
        return info;
    }

private:
    std::atomic<bool> playing { true };
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<juce::int64> position { 0 };
};
