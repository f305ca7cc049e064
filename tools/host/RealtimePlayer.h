#pragma once

#include "PluginHost.h"

/** Plays audio through the plug-in on its own thread, one block per block period, the way an
    audio device drives a host: either once into an output buffer or looped until stopped. */
class RealtimePlayer : private juce::Thread
{
public:
    /** With an output buffer the source plays once and the result lands there (same size as the
        source); without one it loops and the result is dropped. */
    RealtimePlayer (PluginHost& host, const juce::AudioBuffer<float>& source, juce::AudioBuffer<float>* output);
    ~RealtimePlayer() override;

    void start();
    void stop();

    /** True once a single pass has played to its end. */
    bool hasFinished() const noexcept { return finished; }

private:
    void run() override;

    PluginHost& host;
    const juce::AudioBuffer<float>& source;
    juce::AudioBuffer<float>* output;
    juce::AudioBuffer<float> block;
    std::atomic<bool> finished { false };
};
