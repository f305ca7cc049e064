#pragma once

#include <juce_dsp/juce_dsp.h>

/** The state of one second-order section, stepped exactly as juce::dsp::IIR::Filter steps it
    (transposed direct form II on the normalised { b0, b1, b2, a1, a2 } of IIR::Coefficients).
    It lets a loop take each sample through several sections, side by side or one after another,
    where the filter class runs one section over a whole block at a time; the results are the
    same to the bit. */
struct FilterSection
{
    float z1 = 0.0f, z2 = 0.0f;

    float process (const float* c, float x) noexcept
    {
        const auto y = (x * c[0]) + z1;
        z1 = (x * c[1]) - (y * c[3]) + z2;
        z2 = (x * c[2]) - (y * c[4]);
        return y;
    }

    /** What the filter does at the end of every block: tiny or non-finite states become 0. */
    void snapToZero() noexcept
    {
        juce::dsp::util::snapToZero (z1);
        juce::dsp::util::snapToZero (z2);
    }
};
