/*
 * Buffer bookkeeping that every stage shares. prepareBuffers sizes the window to hold the history
 * plus the largest input, and the output to the largest output count, and then resets. process
 * appends input after windowLength and lets the subclass render. It then shifts the window left by
 * the consumed count, so the history stays at the front.
 */
#include "ResamplerStage.h"

void ResamplerStage::prepareBuffers (int numChannels, int history, int maxInputLength,
                                     int maxOutputLength, int firstCursor)
{
    historyLength = history;
    startCursor = firstCursor;
    // jmax keeps both buffers at one sample or more, even for a zero maximum.
    window.setSize (numChannels, history + juce::jmax (1, maxInputLength));
    output.setSize (numChannels, juce::jmax (1, maxOutputLength));
    ResamplerStage::reset();
}

void ResamplerStage::reset() noexcept
{
    window.clear();
    output.clear();
    windowLength = historyLength;
    cursor = startCursor;
}

int ResamplerStage::process (const double* const* input, int numSamples) noexcept
{
    // Clamping keeps the copy inside the space after the history.
    numSamples = juce::jlimit (0, getMaxInputLength(), numSamples);

    for (int ch = 0; ch < window.getNumChannels(); ++ch)
        std::copy (input[ch], input[ch] + numSamples, window.getWritePointer (ch, windowLength));

    windowLength += numSamples;
    const int produced = render();
    jassert (produced <= getMaxOutputLength());

    // Keep only the history the next call's first outputs reach back into.
    for (int ch = 0; ch < window.getNumChannels(); ++ch)
    {
        auto* data = window.getWritePointer (ch);
        // With a history of 60 and 40 new samples, windowLength is 100, and samples 40..99 move to
        // 0..59.
        std::copy (data + numSamples, data + windowLength, data);
    }

    windowLength -= numSamples;
    // The cursor shifts back by the same count, so it still names the same sample.
    cursor -= numSamples;
    return produced;
}
