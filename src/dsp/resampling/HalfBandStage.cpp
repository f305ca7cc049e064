#include "HalfBandStage.h"
#include "KaiserDesign.h"

#include <cmath>

int HalfBandStage::latencyFor (double highRate, double passEdge, double attenuationDb)
{
    // The transition band sits symmetrically around a quarter of the high rate.
    const double transition = juce::jmax (1.0e-3, (0.5 * highRate - 2.0 * passEdge) / highRate);
    const int halfSpan = juce::jmax (1, (int) std::ceil (0.5 * KaiserDesign::span (attenuationDb, transition)));
    return halfSpan | 1;  // the outermost taps must fall on odd offsets, the non-zero ones
}

void HalfBandStage::prepare (Direction newDirection, double highRate, double passEdge,
                             double attenuationDb, int numChannels, int maxInputLength)
{
    direction = newDirection;
    centre = latencyFor (highRate, passEdge, attenuationDb);

    const double shape = KaiserDesign::beta (attenuationDb);
    taps.resize ((size_t) (centre + 1) / 2);

    for (size_t q = 0; q < taps.size(); ++q)
    {
        const double offset = (double) (2 * q + 1);
        taps[q] = KaiserDesign::lowPass (offset, 0.25) * KaiserDesign::window (offset / (double) centre, shape);
    }

    if (direction == Direction::down)
        prepareBuffers (numChannels, 2 * centre, maxInputLength, (maxInputLength + 1) / 2, 2 * centre);
    else
        prepareBuffers (numChannels, centre, maxInputLength, 2 * maxInputLength, centre);
}

int HalfBandStage::render() noexcept
{
    return direction == Direction::down ? renderDown() : renderUp();
}

int HalfBandStage::renderDown() noexcept
{
    // One output per two inputs; cursor is the newest input of the output's span.
    const auto numTaps = (int) taps.size();
    int count = 0;

    for (; cursor < windowLength; cursor += 2, ++count)
    {
        for (int ch = 0; ch < window.getNumChannels(); ++ch)
        {
            const double* middle = window.getReadPointer (ch, cursor - centre);
            double sum = 0.5 * middle[0];

            for (int q = 0; q < numTaps; ++q)
                sum += taps[(size_t) q] * (middle[-(2 * q + 1)] + middle[2 * q + 1]);

            output.setSample (ch, count, sum);
        }
    }

    return count;
}

int HalfBandStage::renderUp() noexcept
{
    // Two outputs per input: the even one filtered, the odd one the delayed input itself.
    const auto numTaps = (int) taps.size();
    const int half = (centre - 1) / 2;
    int count = 0;

    for (; cursor < windowLength; ++cursor, count += 2)
    {
        for (int ch = 0; ch < window.getNumChannels(); ++ch)
        {
            const double* newest = window.getReadPointer (ch, cursor);
            double sum = 0.0;

            for (int q = 0; q < numTaps; ++q)
            {
                // Offsets +-(2q + 1) around the middle at the high rate are inputs half as far.
                const int nearer = half - q, further = half + q + 1;
                sum += taps[(size_t) q] * (newest[-nearer] + newest[-further]);
            }

            output.setSample (ch, count, 2.0 * sum);
            output.setSample (ch, count + 1, newest[-half]);
        }
    }

    return count;
}
