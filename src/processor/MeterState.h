#pragma once

#include <atomic>

/** A (left, right) pair of levels in dB. */
struct StereoLevels
{
    float left  = -300.0f;
    float right = -300.0f;
};

/** Raises an atomic to a candidate when the candidate is larger; NaN candidates are ignored. */
inline void raiseAtomic (std::atomic<float>& value, float candidate) noexcept
{
    auto current = value.load (std::memory_order_relaxed);

    while (candidate > current && ! value.compare_exchange_weak (current, candidate, std::memory_order_relaxed))
    {
    }
}

/** Two per-channel maxima that the audio thread raises and the editor takes by exchange. */
struct StereoPeaks
{
    explicit StereoPeaks (float initial) noexcept : left (initial), right (initial) {}

    void raiseTo (float newLeft, float newRight) noexcept
    {
        raiseAtomic (left, newLeft);
        raiseAtomic (right, newRight);
    }

    /** Returns the maxima since the last take and leaves the sentinel behind (left first). */
    StereoLevels take (float sentinel) noexcept
    {
        const auto l = left.exchange (sentinel);
        const auto r = right.exchange (sentinel);
        return { l, r };
    }

    std::atomic<float> left, right;
};

/** Meter values written by the audio thread and read by the editor. -300 means "no level or
    loudness value yet", -1 "no gain-reduction value yet"; peaks never go below -100 dB. */
struct MeterState
{
    std::atomic<float> shortTermOut { -300.0f };
    std::atomic<float> integratedOut { -300.0f };
    std::atomic<float> meterHold { 0.0f };
    std::atomic<float> truePeakDb { -100.0f };
    std::atomic<float> truePeakLinear { -300.0f };
    std::atomic<float> driveLevel { 0.0f };
    StereoPeaks gainReductionPeaks { 0.0f };
    std::atomic<bool> transportPlaying { true };
    StereoPeaks inputPeaks { -300.0f };
    StereoPeaks outputPeaks { -300.0f };
    std::atomic<float> shortTermIn { -70.0f };
};
