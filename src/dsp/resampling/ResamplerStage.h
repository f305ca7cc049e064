#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** One FIR stage of a streaming sample-rate converter. Each call appends its input to a window
    behind a fixed history of earlier samples, renders every output whose inputs have all
    arrived, and keeps the history for the next call. All channels share one position, so they
    always yield the same count. Allocation happens only in the subclasses' prepare. */
class ResamplerStage
{
public:
    virtual ~ResamplerStage() = default;

    /** Consumes numSamples (at most the prepared maximum) per channel and returns the number of
        output samples written to getOutput(). */
    int process (const double* const* input, int numSamples) noexcept;

    const double* const* getOutput() const noexcept     { return output.getArrayOfReadPointers(); }
    int getMaxOutputLength() const noexcept             { return output.getNumSamples(); }
    int getMaxInputLength() const noexcept              { return window.getNumSamples() - historyLength; }

    /** Back to the state after prepare: silent history, first output position. */
    virtual void reset() noexcept;

protected:
    void prepareBuffers (int numChannels, int history, int maxInputLength, int maxOutputLength, int firstCursor);

    /** Writes the outputs whose inputs lie in window[0, windowLength), advancing cursor. */
    virtual int render() noexcept = 0;

    juce::AudioBuffer<double> window, output;
    int historyLength = 0, windowLength = 0;

    /** Window index the next output is anchored to; it moves back as consumed input is dropped. */
    int cursor = 0;

private:
    int startCursor = 0;
};
