#pragma once

#include "ResamplerStage.h"

#include <vector>

/** Halves or doubles the rate with a linear-phase half-band FIR. Every other tap of a half-band
    filter is zero and the rest are symmetric, so an output costs a quarter of the taps. */
class HalfBandStage : public ResamplerStage
{
public:
    enum class Direction { down, up };

    /** highRate is the stage's higher rate; the stage keeps 0..passEdge Hz flat and removes
        highRate / 2 - passEdge Hz and above, where mirror images or aliases would land. */
    void prepare (Direction direction, double highRate, double passEdge, double attenuationDb,
                  int numChannels, int maxInputLength);

    /** Group delay in samples of the higher rate, for the same design arguments. */
    static int latencyFor (double highRate, double passEdge, double attenuationDb);

private:
    int render() noexcept override;
    int renderDown() noexcept;
    int renderUp() noexcept;

    Direction direction = Direction::down;

    /** Taps at the odd offsets 1, 3, ..., centre from the middle tap (which is 0.5). */
    std::vector<double> taps;
    int centre = 1;
};
