/*
 * Keeps one ring of history per channel and moves whole-sample delays by block copies instead of
 * one sample at a time. Each chunk of at most maximumBlock samples goes through writeToHistory,
 * then readDelayed, then advance. Because the write comes first, a delay of zero returns the input
 * itself. The extra block of room in the ring keeps newly written samples from landing on the
 * older ones still to be read. prepare must run before any processing, and each channel's write
 * position moves on its own. Fractional delays go sample by sample through processSample.
 */
#include "BlockDelayLine.h"

#include <algorithm>
#include <cmath>

BlockDelayLine::BlockDelayLine (int maximumDelaySamples)
    : maximumDelay (juce::jmax (0, maximumDelaySamples))
{
}

void BlockDelayLine::prepare (int numChannels, int maximumBlockSize)
{
    // At least 1, so the chunk loops, which step by maximumBlock, always move forward.
    maximumBlock = juce::jmax (1, maximumBlockSize);

    // Room for the longest delay behind a whole block, so a block is written before it is read
    // (and one more sample for an interpolated delay). Exactly that: a line that may hold seconds
    // of oversampled audio would nearly double rounded up to a power of two.
    size = (size_t) maximumDelay + (size_t) maximumBlock + 1;
    // At least one channel is kept; a 48000-sample maximum with 512-sample blocks gives 48513
    // samples per channel.
    history.assign ((size_t) juce::jmax (1, numChannels), std::vector<float> (size, 0.0f));
    writePositions.assign (history.size(), 0);
}

void BlockDelayLine::reset() noexcept
{
    // Clears the contents and positions but keeps the allocated size.
    for (auto& channel : history)
        std::fill (channel.begin(), channel.end(), 0.0f);

    std::fill (writePositions.begin(), writePositions.end(), (size_t) 0);
}

void BlockDelayLine::process (const Block& block, int delaySamples) noexcept
{
    const auto delay = juce::jlimit (0, maximumDelay, delaySamples);
    const auto numSamples = (int) block.getNumSamples();

    // Channels beyond the prepared count are left as they are; a 1000-sample block with
    // maximumBlock 512 goes as 512 then 488.
    for (size_t ch = 0; ch < juce::jmin (block.getNumChannels(), history.size()); ++ch)
        for (int start = 0; start < numSamples; start += maximumBlock)
            processWhole (block.getChannelPointer (ch) + start, ch, juce::jmin (maximumBlock, numSamples - start), delay);
}

void BlockDelayLine::process (const Block& block, int delaySamples, const Block& other, int otherDelaySamples) noexcept
{
    const auto delay = juce::jlimit (0, maximumDelay, delaySamples);
    const auto otherDelay = juce::jlimit (0, maximumDelay, otherDelaySamples);
    // Only the length both blocks share is processed.
    const auto numSamples = juce::jmin ((int) block.getNumSamples(), (int) other.getNumSamples());

    for (size_t ch = 0; ch < juce::jmin (block.getNumChannels(), history.size()); ++ch)
        for (int start = 0; start < numSamples; start += maximumBlock)
        {
            // If other has fewer channels, a null pointer leaves only the in-place delay for this
            // channel.
            auto* otherSamples = ch < other.getNumChannels() ? other.getChannelPointer (ch) + start : nullptr;
            processWhole (block.getChannelPointer (ch) + start, ch, juce::jmin (maximumBlock, numSamples - start), delay,
                          otherSamples, otherDelay);
        }
}

void BlockDelayLine::process (const Block& block, float delaySamples) noexcept
{
    const auto clamped = juce::jlimit (0.0f, (float) maximumDelay, delaySamples);

    // A delay with no fraction, such as 3.0, takes the block path with the integer 3.
    if (clamped == std::floor (clamped))
    {
        process (block, (int) clamped);
        return;
    }

    // Samples go one at a time, and each channel's write position moves on by one per sample.
    for (size_t i = 0; i < block.getNumSamples(); ++i)
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto& sample = block.getChannelPointer (ch)[i];
            sample = processSample ((int) ch, sample, clamped);
        }
}

void BlockDelayLine::writeToHistory (const float* samples, size_t channel, size_t numSamples) noexcept
{
    auto* ring = history[channel].data();
    const auto writePosition = writePositions[channel];
    // The write may wrap: with size 10, position 8 and 5 samples, 2 go to 8..9 and 3 to 0..2.
    const auto first = juce::jmin (numSamples, size - writePosition);

    std::copy (samples, samples + first, ring + writePosition);
    std::copy (samples + first, samples + numSamples, ring);
}

template <typename Read>
void BlockDelayLine::readDelayed (size_t channel, size_t numSamples, int delay, Read&& read) const noexcept
{
    const auto* ring = history[channel].data();
    // Adding size before subtracting keeps the unsigned sum from going below zero and under 2 ×
    // size, which is the range wrap accepts.
    const auto readPosition = wrap (writePositions[channel] + size - (size_t) delay);
    const auto first = juce::jmin (numSamples, size - readPosition);

    // The offset tells the reader where the run starts in its destination.
    read (ring + readPosition, first, (size_t) 0);

    if (numSamples > first)
        read (ring, numSamples - first, first);
}

void BlockDelayLine::advance (size_t channel, size_t numSamples) noexcept
{
    writePositions[channel] = wrap (writePositions[channel] + numSamples);
}

void BlockDelayLine::processWhole (float* samples, size_t channel, int numSamples, int delay, float* other,
                                   int otherDelay) noexcept
{
    auto copyTo = [] (float* destination)
    {
        return [destination] (const float* run, size_t n, size_t offset) { std::copy (run, run + n, destination + offset); };
    };

    writeToHistory (samples, channel, (size_t) numSamples);

    // other is filled from the same history, so the stream is stored once.
    if (other != nullptr)
        readDelayed (channel, (size_t) numSamples, otherDelay, copyTo (other));

    // samples can be overwritten because its values are already in the history.
    readDelayed (channel, (size_t) numSamples, delay, copyTo (samples));
    advance (channel, (size_t) numSamples);
}

void BlockDelayLine::findLargestDelayed (const Block& block, int delaySamples, float* largest) noexcept
{
    const auto delay = juce::jlimit (0, maximumDelay, delaySamples);
    const auto numSamples = (int) block.getNumSamples();

    for (size_t ch = 0; ch < juce::jmin (block.getNumChannels(), history.size()); ++ch)
    {
        // If the block is empty, the lowest float is what gets stored.
        auto result = std::numeric_limits<float>::lowest();

        for (int start = 0; start < numSamples; start += maximumBlock)
        {
            const auto n = (size_t) juce::jmin (maximumBlock, numSamples - start);
            writeToHistory (block.getChannelPointer (ch) + start, ch, n);
            readDelayed (ch, n, delay, [&result] (const float* run, size_t length, size_t)
            {
                result = juce::jmax (result, juce::FloatVectorOperations::findMaximum (run, (int) length));
            });
            // The history moves on exactly as in process, so later calls carry on from here.
            advance (ch, n);
        }

        largest[ch] = result;
    }
}

float BlockDelayLine::processSample (int channel, float input, float delaySamples) noexcept
{
    auto* ring = history[(size_t) channel].data();
    auto& writePosition = writePositions[(size_t) channel];
    // The input is written before any read, so a whole delay of zero returns it.
    ring[writePosition] = input;

    const auto delay = juce::jlimit (0.0f, (float) maximumDelay, delaySamples);
    // A delay of 2.25 splits into whole 2 and fraction 0.25, giving three quarters of the sample 2
    // back plus one quarter of the sample 3 back.
    const auto whole = (int) std::floor (delay);
    const auto fraction = delay - (float) whole;

    const auto newer = ring[wrap (writePosition + size - (size_t) whole)];
    // The sample one step older than whole is still in the ring at the maximum delay, because the
    // ring keeps one sample more than that.
    const auto older = ring[wrap (writePosition + size - 1 - (size_t) whole)];
    writePosition = wrap (writePosition + 1);

    // The same expression as JUCE's linear interpolation, so a glide matches it bit for bit.
    return newer + fraction * (older - newer);
}
