#include "BlockDelayLine.h"

#include <algorithm>
#include <cmath>

BlockDelayLine::BlockDelayLine (int maximumDelaySamples)
    : maximumDelay (juce::jmax (0, maximumDelaySamples))
{
}

void BlockDelayLine::prepare (int numChannels, int maximumBlockSize)
{
    maximumBlock = juce::jmax (1, maximumBlockSize);

    // Room for the longest delay behind a whole block, so a block is written before it is read.
    const auto size = (size_t) juce::nextPowerOfTwo (maximumDelay + maximumBlock + 1);
    mask = size - 1;
    history.assign ((size_t) juce::jmax (1, numChannels), std::vector<float> (size, 0.0f));
    writePositions.assign (history.size(), 0);
}

void BlockDelayLine::reset() noexcept
{
    for (auto& channel : history)
        std::fill (channel.begin(), channel.end(), 0.0f);

    std::fill (writePositions.begin(), writePositions.end(), (size_t) 0);
}

void BlockDelayLine::process (const Block& block, int delaySamples) noexcept
{
    const auto delay = juce::jlimit (0, maximumDelay, delaySamples);
    const auto numSamples = (int) block.getNumSamples();

    for (size_t ch = 0; ch < juce::jmin (block.getNumChannels(), history.size()); ++ch)
        for (int start = 0; start < numSamples; start += maximumBlock)
            processWhole (block.getChannelPointer (ch) + start, ch, juce::jmin (maximumBlock, numSamples - start), delay);
}

void BlockDelayLine::process (const Block& block, int delaySamples, const Block& other, int otherDelaySamples) noexcept
{
    const auto delay = juce::jlimit (0, maximumDelay, delaySamples);
    const auto otherDelay = juce::jlimit (0, maximumDelay, otherDelaySamples);
    const auto numSamples = juce::jmin ((int) block.getNumSamples(), (int) other.getNumSamples());

    for (size_t ch = 0; ch < juce::jmin (block.getNumChannels(), history.size()); ++ch)
        for (int start = 0; start < numSamples; start += maximumBlock)
        {
            auto* otherSamples = ch < other.getNumChannels() ? other.getChannelPointer (ch) + start : nullptr;
            processWhole (block.getChannelPointer (ch) + start, ch, juce::jmin (maximumBlock, numSamples - start), delay,
                          otherSamples, otherDelay);
        }
}

void BlockDelayLine::process (const Block& block, float delaySamples) noexcept
{
    const auto clamped = juce::jlimit (0.0f, (float) maximumDelay, delaySamples);

    if (clamped == std::floor (clamped))
    {
        process (block, (int) clamped);
        return;
    }

    for (size_t i = 0; i < block.getNumSamples(); ++i)
        for (size_t ch = 0; ch < block.getNumChannels(); ++ch)
        {
            auto& sample = block.getChannelPointer (ch)[i];
            sample = processSample ((int) ch, sample, clamped);
        }
}

void BlockDelayLine::processWhole (float* samples, size_t channel, int numSamples, int delay, float* other,
                                   int otherDelay) noexcept
{
    auto* ring = history[channel].data();
    const auto size = mask + 1;
    auto& writePosition = writePositions[channel];

    // Copies n samples between the ring, from position `at` onward with wrap-around, and a block.
    auto copy = [&] (size_t at, float* block, auto&& move)
    {
        const auto first = juce::jmin ((size_t) numSamples, size - at);
        move (ring + at, block, first);
        move (ring, block + first, (size_t) numSamples - first);
    };

    auto readAt = [&] (int readDelay, float* block)
    {
        copy ((writePosition + size - (size_t) readDelay) & mask, block, [] (float* r, float* s, size_t n) { std::copy (r, r + n, s); });
    };

    copy (writePosition, samples, [] (float* r, float* s, size_t n) { std::copy (s, s + n, r); });

    if (other != nullptr)
        readAt (otherDelay, other);

    readAt (delay, samples);
    writePosition = (writePosition + (size_t) numSamples) & mask;
}

float BlockDelayLine::processSample (int channel, float input, float delaySamples) noexcept
{
    auto* ring = history[(size_t) channel].data();
    auto& writePosition = writePositions[(size_t) channel];
    ring[writePosition] = input;

    const auto delay = juce::jlimit (0.0f, (float) maximumDelay, delaySamples);
    const auto whole = (int) std::floor (delay);
    const auto fraction = delay - (float) whole;

    const auto newer = ring[(writePosition + mask + 1 - (size_t) whole) & mask];
    const auto older = ring[(writePosition + mask - (size_t) whole) & mask];
    writePosition = (writePosition + 1) & mask;

    // The same expression as JUCE's linear interpolation, so a glide matches it bit for bit.
    return newer + fraction * (older - newer);
}
