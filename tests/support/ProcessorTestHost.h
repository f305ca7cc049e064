#pragma once

#include "AudioTestSignals.h"
#include "ProcessorTestHelpers.h"
#include "TestEnvironment.h"

/** Drives a processor the way JUCE's plug-in wrappers do: every block runs under the callback
    lock, after setNonRealtime, and a suspended processor hands back silence. */
class ProcessorTestHost
{
public:
    explicit ProcessorTestHost (CorvaneAudioProcessor& p) : processor (p) {}

    void prepare (double rate, int blockSize, int channels = 2)
    {
        const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
    }

    /** Prepares, then waits for the start-up resume so the next block fades in. */
    void prepareAndResume (double rate, int blockSize, int channels = 2)
    {
        prepare (rate, blockSize, channels);
        resume();
    }

    bool resume()
    {
        return testing_support::pumpUntil ([this] { return ! processor.isSuspended(); });
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        const juce::ScopedLock callback (processor.getCallbackLock());
        processor.setNonRealtime (offline);

        if (processor.isSuspended())
            buffer.clear();
        else
            processor.processBlock (buffer, midi);
    }

    /** Runs a signal through in blocks of the given size and returns the result. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int blockSize)
    {
        // makeCopyOf, not the copy constructor: a copy of a buffer that refers to other memory
        // would refer to it too, and the render would overwrite the caller's input.
        juce::AudioBuffer<float> output;
        output.makeCopyOf (input);

        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            const auto length = juce::jmin (blockSize, output.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start, length);
            process (block);
        }

        return output;
    }

    /** Silent blocks, e.g. to let the start-up fade-in pass. */
    void processSilence (int numBlocks, int blockSize)
    {
        juce::AudioBuffer<float> silence (processor.getTotalNumOutputChannels(), blockSize);

        for (int i = 0; i < numBlocks; ++i)
        {
            silence.clear();
            process (silence);
        }
    }

    void set (const char* id, float plainValue)
    {
        testing_support::setHostValue (processor, id, plainValue);
    }

    CorvaneAudioProcessor& processor;
    juce::MidiBuffer midi;
    bool offline = false;
};
