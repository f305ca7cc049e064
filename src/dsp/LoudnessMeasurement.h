#pragma once

#include "SecondOrderIIRFilter.h"

#include <map>
#include <vector>

/** Short-term (3 s) and gated integrated loudness in LUFS, after ITU-R BS.1770 and EBU R128.

    Both windows slide on a grid of sub-blocks (20 per second at the usual rates), so the result
    does not depend on how the audio is cut into blocks. Gating blocks of 400 ms are taken every
    100 ms and kept in a histogram of 0.1 LU bins, from which the integrated value is computed.

    Not thread-safe: its owner calls everything from one thread at a time.
*/
class LoudnessMeasurement
{
public:
    LoudnessMeasurement();

    /** Sizes everything for this stream, restarts the sub-block grid and resets. */
    void prepare (double sampleRate, int numChannels, int blockSize, int subBlocksPerSecond);

    /** Clears both windows and the integrated measurement; keeps the grid. */
    void reset();

    /** Measures one block; non-finite samples count as silence. */
    void process (const juce::AudioBuffer<float>& block);

    /** LUFS, -300 when there is no value. */
    float getShortTerm() const noexcept     { return shortTermLufs; }
    float getIntegrated() const noexcept    { return integratedLufs; }

    /** Kept for the owners, who set it before a meter starts; neither value depends on it. */
    void setSkipSilence (bool shouldSkip) noexcept  { skipSilence = shouldSkip; }

private:
    void completeSubBlock (int numChannelsToMeasure);
    void takeGatingBlock (int numChannelsToMeasure);
    void updateIntegrated();

    juce::AudioBuffer<float> weightedCopy;
    SecondOrderIIRFilter preFilter, rlbFilter;

    int subBlocksIn3s = 0, samplesPerSubBlock = 1, samplesIn3s = 1;
    int subBlocksIn400ms = 1, samplesIn400ms = 1, subBlocksPer100ms = 1;
    int subBlockCounter = 1;

    std::vector<std::vector<double>> subBlockRing;
    int ringIndex = 0, samplesInSubBlock = 0;

    std::vector<double> shortTermMeanSquares, blockMeanSquares, channelWeights;

    int gatedBlockCount = 0;
    double gatedPowerSum = 0.0;
    double relativeGate = -70.0;
    std::map<int, int> histogram;

    float integratedLufs = -300.0f, shortTermLufs = -300.0f;
    bool skipSilence = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoudnessMeasurement)
};
