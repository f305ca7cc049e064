#pragma once

#include <atomic>

/** A (left, right) pair of levels in dB. */
struct StereoLevels
{
    float left  = -300.0f;
    float right = -300.0f;
};

/** Meter values written by the audio thread and read by the editor. -300 means "no value yet",
    -1 "no gain-reduction value yet"; peak and true-peak values never go below -100 dB. */
struct MeterState
{
    std::atomic<float> shortTermOut { -300.0f };
    std::atomic<float> integratedOut { -300.0f };
    std::atomic<float> meterHold { 0.0f };
    std::atomic<float> truePeakDb { -100.0f };
    std::atomic<float> truePeakLinear { -300.0f };
    std::atomic<float> driveLevel { 0.0f };
    std::atomic<float> gainReductionLeft { 0.0f }, gainReductionRight { 0.0f };
    std::atomic<bool>  transportPlaying { true };
    std::atomic<float> inputPeakLeft { -300.0f }, inputPeakRight { -300.0f };
    std::atomic<float> outputPeakLeft { -300.0f }, outputPeakRight { -300.0f };
    std::atomic<float> shortTermIn { -70.0f };
};
