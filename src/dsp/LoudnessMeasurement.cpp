/*
 * Measures K-weighted loudness: each block is copied, cleared of non-finite samples, run through
 * both weighting filters and squared, and the squares are summed into per-channel ring slots of
 * fixed-length sub-blocks. Each completed sub-block refreshes the 3 s short-term value from the
 * whole ring; every 100 ms it also turns the newest 400 ms into a gating block for the histogram
 * and the integrated value. prepare must run before process, since it sizes the rings, the copy
 * and the grid that process and completeSubBlock index.
 */
#include "LoudnessMeasurement.h"

#include <cmath>
#include <numeric>

namespace
{
    // Returned by the getters and used as a floor whenever no loudness can be given.
    constexpr float noValue = -300.0f;

    double toLufs (double meanSquare)     { return 10.0 * std::log10 (meanSquare) - 0.691; }
    double toMeanSquare (double lufs)     { return std::pow (10.0, (lufs + 0.691) / 10.0); }

    /** Sub-blocks per second: a multiple of 10 that divides the rate, so every window holds a
        whole number of samples; 10 when no such rate up to Nyquist exists. */
    int chooseSubBlockRate (double sampleRate, int requested)
    {
        const auto wholeRate = (juce::int64) sampleRate;
        // The request is clamped to 1000 and rounded up to a multiple of 10; below 10 it becomes
        // 10.
        auto rate = requested < 10 ? 10 : (juce::jmin (requested, 1000) + 9) / 10 * 10;

        // Example: 22050 Hz with 20 requested fails 22050 % 20 and stops at 30, giving 735 samples
        // per sub-block; the cast drops any fraction of the rate.
        while (wholeRate % rate != 0)
        {
            rate += 10;

            if (rate > sampleRate / 2.0)
                return 10;
        }

        return rate;
    }
}

LoudnessMeasurement::LoudnessMeasurement()
    : preFilter (1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241, 0.73248077421585),
      rlbFilter (1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621)
{
    prepare (44100.0, 2, 512, 20);
}

void LoudnessMeasurement::prepare (double sampleRate, int numChannels, int blockSize, int subBlocksPerSecond)
{
    // A non-finite rate falls back to 44100, and a finite one is kept within 1 to 1e7.
    const auto rate = std::isfinite (sampleRate) ? juce::jlimit (1.0, 1.0e7, sampleRate) : 44100.0;
    const auto channels = juce::jmax (0, numChannels);

    weightedCopy.setSize (channels, juce::jmax (0, blockSize));
    preFilter.prepare (rate, channels);
    rlbFilter.prepare (rate, channels);

    const auto subBlockRate = chooseSubBlockRate (rate, subBlocksPerSecond);
    subBlocksIn3s = 3 * subBlockRate;
    // Example at 48000 Hz and 20 sub-blocks per second: 2400 samples each, 60 in the ring (144000
    // samples), 8 per 400 ms window (19200 samples), and a gating block every 2 sub-blocks.
    samplesPerSubBlock = juce::jmax (1, (int) (rate / subBlockRate));
    samplesIn3s = subBlocksIn3s * samplesPerSubBlock;
    subBlocksIn400ms = subBlockRate * 4 / 10;
    samplesIn400ms = samplesPerSubBlock * subBlocksIn400ms;
    subBlocksPer100ms = subBlockRate / 10;

    ringIndex = 0;
    samplesInSubBlock = 0;
    subBlockCounter = 1;

    subBlockRing.assign ((size_t) channels, std::vector<double> ((size_t) subBlocksIn3s, 0.0));
    shortTermMeanSquares.assign ((size_t) channels, 0.0);
    blockMeanSquares.assign ((size_t) channels, 0.0);
    channelWeights.assign ((size_t) channels, 1.0);

    // The surround channels of a 5-channel layout (indices 3 and 4) count +1.5 dB.
    for (size_t channel = 3; channel < juce::jmin ((size_t) 5, channelWeights.size()); ++channel)
        channelWeights[channel] = 1.41;

    reset();
}

void LoudnessMeasurement::reset()
{
    for (auto& ring : subBlockRing)
        std::fill (ring.begin(), ring.end(), 0.0);

    std::fill (shortTermMeanSquares.begin(), shortTermMeanSquares.end(), 0.0);
    std::fill (blockMeanSquares.begin(), blockMeanSquares.end(), 0.0);
    subBlockCounter = 1;
    gatedBlockCount = 0;
    gatedPowerSum = 0.0;
    relativeGate = -70.0;
    histogram.clear();
    integratedLufs = noValue;
    shortTermLufs = noValue;
}

void LoudnessMeasurement::process (const juce::AudioBuffer<float>& block)
{
    const auto numSamples = block.getNumSamples();
    // Reading weightedCopy's channel count keeps the loops to the channels this block provides.
    weightedCopy.makeCopyOf (block, true);

    for (int channel = 0; channel < weightedCopy.getNumChannels(); ++channel)
    {
        auto* samples = weightedCopy.getWritePointer (channel);

        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }

    preFilter.process (weightedCopy);
    rlbFilter.process (weightedCopy);

    // Squares each weighted sample in place, so the ring sums hold energy.
    for (int channel = 0; channel < weightedCopy.getNumChannels(); ++channel)
        juce::FloatVectorOperations::multiply (weightedCopy.getWritePointer (channel),
                                               weightedCopy.getReadPointer (channel), numSamples);

    const auto channels = juce::jmin ((int) subBlockRing.size(), block.getNumChannels());

    // Fills the current sub-block; a block that ends exactly on a boundary still completes it
    // here, after which the next pass has count 0 and returns.
    for (int position = 0;;)
    {
        const auto room = samplesPerSubBlock - samplesInSubBlock;
        const auto count = juce::jmin (numSamples - position, room);

        for (int channel = 0; channel < channels; ++channel)
        {
            auto& slot = subBlockRing[(size_t) channel][(size_t) ringIndex];
            const auto* squares = weightedCopy.getReadPointer (channel, position);

            for (int i = 0; i < count; ++i)
                slot += (double) squares[i];
        }

        samplesInSubBlock += count;

        if (numSamples - position < room)
            return;

        completeSubBlock (channels);
        position += count;
    }
}

void LoudnessMeasurement::completeSubBlock (int channels)
{
    auto weightedSum = 0.0;

    for (int channel = 0; channel < channels; ++channel)
    {
        const auto& ring = subBlockRing[(size_t) channel];
        auto recent = 0.0;

        // The 400 ms window counts back from the slot just completed, wrapping around the ring.
        for (int back = 0; back < subBlocksIn400ms; ++back)
            recent += ring[(size_t) ((ringIndex - back + subBlocksIn3s) % subBlocksIn3s)];

        // Short-term divides by the full 3 s even while the ring is still filling, so it rises
        // from silence over the first 3 s.
        shortTermMeanSquares[(size_t) channel] = std::accumulate (ring.begin(), ring.end(), 0.0) / samplesIn3s;
        blockMeanSquares[(size_t) channel] = recent / samplesIn400ms;
        weightedSum += channelWeights[(size_t) channel] * shortTermMeanSquares[(size_t) channel];
    }

    // An overflowed square (a sample beyond any real signal) gives no value rather than Inf.
    shortTermLufs = weightedSum > 0.0 && std::isfinite (weightedSum)
                        ? (float) juce::jmax ((double) noValue, toLufs (weightedSum))
                        : noValue;

    // Gating blocks of 400 ms taken every 100 ms overlap by 75%.
    if (subBlockCounter == subBlocksPer100ms)
    {
        subBlockCounter = 1;
        takeGatingBlock (channels);
    }
    else
    {
        ++subBlockCounter;
    }

    // The oldest slot becomes the new current one and is cleared before it gathers samples.
    ringIndex = (ringIndex + 1) % subBlocksIn3s;

    for (auto& ring : subBlockRing)
        ring[(size_t) ringIndex] = 0.0;

    samplesInSubBlock = 0;
}

void LoudnessMeasurement::takeGatingBlock (int channels)
{
    auto power = 0.0;

    for (int channel = 0; channel < channels; ++channel)
        power += channelWeights[(size_t) channel] * blockMeanSquares[(size_t) channel];

    // An overflowed block could neither be binned nor leave the gate's mean usable.
    if (! std::isfinite (power))
        return;

    const auto loudness = toLufs (power);

    if (loudness > -70.0)
    {
        ++gatedBlockCount;
        gatedPowerSum += power;
        // The relative gate is 10 LU below the mean power of every block above -70 LUFS so far.
        relativeGate = toLufs (gatedPowerSum / gatedBlockCount) - 10.0;
    }

    // Silent blocks give -inf and are skipped; bins are tenths of a LU rounded half away from
    // zero, so -23.06 lands in bin -231.
    if (loudness > -1000.0)
    {
        const auto tenths = 10.0 * loudness;
        ++histogram[(int) (tenths > 0.0 ? tenths + 0.5 : tenths - 0.5)];
    }

    updateIntegrated();
}

void LoudnessMeasurement::updateIntegrated()
{
    // With no block above the relative gate, the previous integrated value is kept.
    if (histogram.empty() || histogram.rbegin()->first * 0.1 <= relativeGate)
        return;

    juce::int64 blocks = 0;
    auto power = 0.0;

    // The cast truncates toward zero, so a gate of -33.45 starts at bin -334; each bin contributes
    // its centre's power, so the result is quantised to 0.1 LU.
    for (auto bin = histogram.lower_bound ((int) (10.0 * relativeGate)); bin != histogram.end(); ++bin)
    {
        blocks += bin->second;
        power += bin->second * toMeanSquare (bin->first * 0.1);
    }

    integratedLufs = blocks >= 1 ? (float) toLufs (power / (double) blocks) : noValue;
}
