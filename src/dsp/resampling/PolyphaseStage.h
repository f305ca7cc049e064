#pragma once

#include "ResamplerStage.h"

#include <vector>

/** Converts between two rates at most a factor of two apart with a linear-phase windowed-sinc
    filter, read from a table of filter phases. Positions advance in exact rational steps, so the
    output does not depend on how the input is cut into blocks. When the ratio needs more phases
    than the table holds, an output blends its two nearest phases. */
class PolyphaseStage : public ResamplerStage
{
public:
    /** cutoff and transitionWidth in Hz (the filter is -6 dB at cutoff and reaches its stop band
        half a transition above it). The first output lies startOffset input samples after the
        first input. */
    void prepare (double inputRate, double outputRate, double cutoff, double transitionWidth,
                  double attenuationDb, double startOffset, int numChannels, int maxInputLength);

    void reset() noexcept override;

    static constexpr int maxPhases = 1024;

private:
    int render() noexcept override;

    std::vector<double> table;  // (numPhases + 1) rows of numTaps
    int numTaps = 4, numPhases = 1;

    // Input samples per output = stepWhole + stepFraction / denominator.
    juce::int64 denominator = 1;
    int stepWhole = 1;
    juce::int64 stepFraction = 0, fraction = 0, startFraction = 0;
};
