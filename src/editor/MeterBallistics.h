#pragma once

#include "processor/MeterState.h"

#include <array>
#include <cstddef>

/** The level meters' motion: each channel jumps to the loudest value of every 50 ms window and
    falls linearly, never below the latest published value. Channels: input left, input right,
    output left, output right. Pure: the caller hands in the takes, the elapsed time and the flags. */
class MeterBallistics
{
public:
    static constexpr int numChannels = 4;
    static constexpr float noLevel = -300.0f;
    static constexpr float silenceFloor = -100.0f;

    struct Conditions
    {
        bool slowDownLights = false;
        bool transportPlaying = true;
    };

    /** One refresh tick with the peaks taken since the previous one. */
    void step (StereoLevels input, StereoLevels output, double elapsedMs, Conditions);

    /** The output meters fall fast for a while (match gain was just switched on). */
    void startOutputFastFall()                      { outputFastFallTicks = outputFastFallLength; }

    float getShownLevel (int channel) const         { return shown[(std::size_t) channel]; }
    const std::array<float, numChannels>& getShownLevels() const { return shown; }

    static constexpr int outputFastFallLength = 28;
    static constexpr int silentTicksBeforeFloor = 30;
    static constexpr double holdWindowMs = 50.0;

private:
    std::array<float, numChannels> shown { noLevel, noLevel, noLevel, noLevel };
    std::array<float, numChannels> targets { silenceFloor, silenceFloor, silenceFloor, silenceFloor };
    std::array<float, numChannels> maxima { noLevel, noLevel, noLevel, noLevel };
    double holdElapsedMs = 0.0;
    int silentTicks = 0;
    int outputFastFallTicks = 0;
};
