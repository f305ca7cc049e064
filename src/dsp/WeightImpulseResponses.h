#pragma once

#include <array>

/** One of the weight stage's fixed linear-phase band-pass responses, centred on its middle tap.
    The tables themselves are generated (see WeightImpulseResponses.cpp). */
struct WeightImpulseResponse
{
    static constexpr int numRates = 6;

    int sampleRate;
    const float* taps;
    int numTaps;

    /** Delay of the response: its centre tap. */
    int latency() const noexcept { return numTaps > 0 ? (numTaps - 1) / 2 : 0; }

    /** The tables for 44.1, 48, 88.2, 96, 176.4 and 192 kHz, in that order. */
    static const std::array<WeightImpulseResponse, numRates>& all();
};
