#pragma once

#include <juce_dsp/juce_dsp.h>

/** Measures loudness on its own thread, fed from the audio thread. */
class LoudnessMeter : public juce::Thread
{
public:
    LoudnessMeter() : juce::Thread ("Loudness Meter Thread") {}
    ~LoudnessMeter() override { stopThread (4000); }

    void run() override
    {
        while (! threadShouldExit())
            wait (30);
    }

    std::atomic<float> shortTermLoudness { -300.0f };
    std::atomic<float> integratedLoudness { -300.0f };
    std::atomic<bool> resetRequested { false };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessMeter)
};
