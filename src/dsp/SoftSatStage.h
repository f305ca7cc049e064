#pragma once

#include <juce_dsp/juce_dsp.h>

/** The fixed constants of the saturation curves. */
struct SoftSatSettings
{
    int mode = 2;
    double atanDrive = 5.0;
    double atanBlendCentre = 0.6;
    double atanBlendWidth = 0.1;
    double powerBlendSlope = 1.5;
    double powerBlendCentre = 0.79;
    double logBlendCentre = 0.33;
    double logBlendDivisor = 4.0;
    double logBlendSlope = 10.2;
};

/** Memoryless waveshaper: one of six curves chosen by mode, mixed with the input by an amount.

    Modes: 0 power/logistic blend, 1 tanh knee, 2 arctangent blend, 4 log blend, 5 ceiling;
    3 and any other value clip hard to -1..1. The curves are odd: y(-x) = -y(x).
*/
class SoftSatStage
{
public:
    SoftSatStage() = default;

    void setMode (int newMode)   { settings.mode = newMode; }
    int getMode() const          { return settings.mode; }

    /** In place: every sample becomes curve(x) x amount + x x (1 - amount). */
    void process (juce::dsp::AudioBlock<float>& block, float amount);

    /** The current mode's curve. */
    double shape (double x) const;

    static double hardClip (double x)    { return x > 1.0 ? 1.0 : (x < -1.0 ? -1.0 : x); }
    double powerLogisticCurve (double x) const;
    static double tanhKneeCurve (double x);
    double atanBlendCurve (double x) const;
    double logBlendCurve (double x) const;
    static double ceilingCurve (double x);

private:
    template <typename Curve>
    static void mix (juce::dsp::AudioBlock<float>& block, float amount, Curve&& curve);

    SoftSatSettings settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoftSatStage)
};
