#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

/** A delay line that moves whole-sample delays a block at a time: two copies per channel and
    block instead of a push and a pop per sample.

    It gives what juce::dsp::DelayLine gives for the same calls: a delay of d returns the sample
    that arrived d samples earlier, silence before the first. Every channel keeps at least the
    longest delay of history, so a changed delay, or a glide through processSample, reads the
    same past as a sample-by-sample line would.
*/
class BlockDelayLine
{
public:
    using Block = juce::dsp::AudioBlock<float>;

    explicit BlockDelayLine (int maximumDelaySamples);

    /** Allocates the history; call off the audio thread. Longer blocks are taken in pieces. */
    void prepare (int numChannels, int maximumBlockSize);
    void reset() noexcept;

    /** Delays the block in place, by a whole number of samples clamped to 0..maximum. */
    void process (const Block& block, int delaySamples) noexcept;

    /** Delays the block in place as above and also writes the same stream, delayed by
        otherDelaySamples, to `other` (as long as the block): what a second line fed the same
        samples would give, for one copy into the history. */
    void process (const Block& block, int delaySamples, const Block& other, int otherDelaySamples) noexcept;

    /** Takes the block into the history as process would, but leaves it as it is: only the
        largest value of what process would leave in each channel is wanted, and goes to
        largest[channel] (the lowest float for an empty block). */
    void findLargestDelayed (const Block& block, int delaySamples, float* largest) noexcept;

    /** Delays the block in place; a delay with a fraction goes sample by sample, interpolated
        linearly between the two neighbouring samples. */
    void process (const Block& block, float delaySamples) noexcept;

    /** One sample of one channel at a fractional delay (clamped to 0..maximum), for delays that
        glide: every channel must be given exactly one sample per step. */
    float processSample (int channel, float input, float delaySamples) noexcept;

private:
    void processWhole (float* samples, size_t channel, int numSamples, int delay, float* other = nullptr,
                       int otherDelay = 0) noexcept;

    /** Writes n samples of a channel into the history at its write position, which stays. */
    void writeToHistory (const float* samples, size_t channel, size_t numSamples) noexcept;

    /** Calls read (run, length, offset) for each of the (one or two) runs of the history that
        hold the samples just written, delayed by `delay`. */
    template <typename Read>
    void readDelayed (size_t channel, size_t numSamples, int delay, Read&& read) const noexcept;

    void advance (size_t channel, size_t numSamples) noexcept;

    /** A position in [0, 2 x size) brought back into the ring. */
    size_t wrap (size_t position) const noexcept     { return position >= size ? position - size : position; }

    int maximumDelay = 0, maximumBlock = 1;
    size_t size = 1;
    std::vector<std::vector<float>> history;
    std::vector<size_t> writePositions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlockDelayLine)
};
