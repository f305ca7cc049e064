/*
 * Advances four meter levels by one refresh tick. Peaks gather in maxima until a 50 ms hold window
 * has passed; then each channel's maximum becomes its target, lifts the shown level at once if
 * higher, and maxima reset. Otherwise shown levels fall linearly at a rate chosen by the flags and
 * the fast-fall countdown, never below the target. Long silence drops every target to the silence
 * floor.
 */
#include "MeterBallistics.h"

#include <algorithm>

void MeterBallistics::step (StereoLevels input, StereoLevels output, double elapsedMs, Conditions conditions)
{
    const std::array<float, numChannels> taken { input.left, input.right, output.left, output.right };

    // Falling rates in dB per second.
    const bool outputFastFall = outputFastFallTicks > 0;
    const float fastRate = conditions.slowDownLights ? 15.0f : 40.0f;
    const float inputSlowRate = conditions.slowDownLights ? 1.0f : 8.6f;
    const float outputSlowRate = conditions.slowDownLights ? 1.0f : (outputFastFall ? 150.0f : 8.6f);

    // Elapsed time counts as at least 1 ms and at most 50 ms, so after a 200 ms gap a fall of 8.6
    // dB/s moves only 0.43 dB.
    const auto seconds = (float) (elapsedMs < 1.0 ? 0.001 : std::min (elapsedMs, 50.0) / 1000.0);

    // Targets reset only after 30 consecutive silent ticks; the counter stops rising there.
    if (std::any_of (taken.begin(), taken.end(), [] (float v) { return v > noLevel; }))
        silentTicks = 0;
    else if (silentTicks >= silentTicksBeforeFloor)
        targets.fill (silenceFloor);
    else
        ++silentTicks;

    for (size_t i = 0; i < numChannels; ++i)
        maxima[i] = std::max (maxima[i], taken[i]);

    holdElapsedMs += elapsedMs;

    const bool publish = std::any_of (maxima.begin(), maxima.end(), [] (float v) { return v > noLevel; })
                      && holdElapsedMs >= holdWindowMs;

    if (publish)
    {
        // Keeps the time left over past the window, but drops it if more than another full window
        // is still owed.
        holdElapsedMs -= holdWindowMs;

        if (holdElapsedMs > holdWindowMs)
            holdElapsedMs = 0.0;
    }

    for (size_t i = 0; i < numChannels; ++i)
    {
        if (publish && maxima[i] > noLevel)
        {
            targets[i] = maxima[i];

            if (targets[i] > shown[i])
            {
                shown[i] = targets[i];
                continue;
            }
        }

        const auto slowRate = i < 2 ? inputSlowRate : outputSlowRate;
        // The fast rate applies when the transport is stopped or the target is below -60 dB.
        const auto rate = conditions.transportPlaying && targets[i] >= -60.0f ? slowRate : fastRate;
        shown[i] = std::max (shown[i] - rate * seconds, targets[i]);
    }

    if (publish)
        maxima.fill (noLevel);

    if (outputFastFallTicks > 0)
        --outputFastFallTicks;
}
