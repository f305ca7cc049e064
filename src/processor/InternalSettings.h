#pragma once

#include <atomic>

/** Tuning values of the DSP stages that the host never sees. */
struct InternalSettings
{
    /** The balance stage's measurement switch; the assistant overrides it like a parameter. */
    std::atomic<float> balanceMeasurementButton { 0.0f };
};
