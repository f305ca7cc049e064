#include "SoftSatStage.h"
#include "CpuDispatch.h"
#include "VectorMath.h"

namespace
{
    /** Applies a curve written for positive inputs as an odd function. */
    template <typename Curve>
    double odd (double x, Curve&& positiveCurve)
    {
        return x > 0.0 ? positiveCurve (x) : -positiveCurve (-x);
    }

    /** The power/logistic blend mixed in over a whole channel: the same arithmetic as
        powerLogisticCurve, written without branches or library calls so that it runs on vectors.
        It runs on every oversampled sample, where the scalar curve's exp cost the most. */
    __attribute__ ((always_inline))
    inline void mixPowerLogisticOn (float* samples, size_t numSamples, float amount, double centre, double slope) noexcept
    {
        const auto dry = 1.0f - amount;

        for (size_t i = 0; i < numSamples; ++i)
        {
            const auto x = (double) samples[i];
            const auto v = std::abs (x);   // the positive side of an odd curve; NaN stays NaN
            const auto g = 1.0 / (VectorMath::exp (-(v - centre) * slope) + 1.0);
            const auto power = v * v * v * std::sqrt (v);
            const auto y = (2.35 * v * (1.0 - g) + (v - power) * g) * (1.0 - g) + (1.0 < v ? 1.0 : v) * g;
            samples[i] = (float) (x > 0.0 ? y : -y) * amount + samples[i] * dry;
        }
    }

    // Wider vectors where the processor has them. None fuses multiply-adds, so all round alike:
    // AVX-512 has fused ones of its own, so contraction is turned off there.
    VANTREL_DEFAULT_VERSION
    void mixPowerLogistic (float* samples, size_t numSamples, float amount, double centre, double slope) noexcept
    {
        mixPowerLogisticOn (samples, numSamples, amount, centre, slope);
    }

   #if VANTREL_CPU_DISPATCH
    __attribute__ ((target ("avx2")))
    void mixPowerLogistic (float* samples, size_t numSamples, float amount, double centre, double slope) noexcept
    {
        mixPowerLogisticOn (samples, numSamples, amount, centre, slope);
    }

    __attribute__ ((target ("avx512f"), optimize ("fp-contract=off")))
    void mixPowerLogistic (float* samples, size_t numSamples, float amount, double centre, double slope) noexcept
    {
        mixPowerLogisticOn (samples, numSamples, amount, centre, slope);
    }
   #endif
}

double SoftSatStage::powerLogisticCurve (double x) const
{
    return odd (x, [this] (double v)
    {
        const auto g = 1.0 / (std::exp (-(v - settings.powerBlendCentre) * settings.powerBlendSlope) + 1.0);
        const auto power = v * v * v * std::sqrt (v);  // v^3.5, a few times cheaper than pow
        return (2.35 * v * (1.0 - g) + (v - power) * g) * (1.0 - g) + juce::jmin (v, 1.0) * g;
    });
}

double SoftSatStage::tanhKneeCurve (double x)
{
    if (x > 0.25)
        return std::tanh (4.0 * x - 1.0) * 0.5 + 0.5;

    if (x > -0.25)
        return 2.0 * x;

    return -(std::tanh (-4.0 * x - 1.0) * 0.5 + 0.5);
}

double SoftSatStage::atanBlendCurve (double x) const
{
    return odd (x, [this] (double v)
    {
        const auto f = 1.0 / (std::exp (-(v - settings.atanBlendCentre) / settings.atanBlendWidth) + 1.0);
        return f * std::atan (settings.atanDrive * v) * 2.0 / juce::MathConstants<double>::pi + (1.0 - f) * 2.0 * v;
    });
}

double SoftSatStage::logBlendCurve (double x) const
{
    return odd (x, [this] (double v)
    {
        const auto e = std::exp (-(v - settings.logBlendCentre) * settings.logBlendSlope / settings.logBlendDivisor);
        return e * std::log (std::pow (10.0, v)) + (1.0 - e) * 0.71 * v;
    });
}

double SoftSatStage::ceilingCurve (double x)
{
    const auto magnitude = std::abs (x);

    if (magnitude <= 0.95)
        return x;

    return (x > 0.0 ? 1.0 : -1.0) * (std::tanh (20.0 * magnitude - 19.0) * 0.05 + 0.95);
}

double SoftSatStage::shape (double x) const
{
    switch (settings.mode)
    {
        case 0:  return powerLogisticCurve (x);
        case 1:  return tanhKneeCurve (x);
        case 2:  return atanBlendCurve (x);
        case 4:  return logBlendCurve (x);
        case 5:  return ceilingCurve (x);
        default: return hardClip (x);
    }
}

template <typename Curve>
void SoftSatStage::mix (juce::dsp::AudioBlock<float>& block, float amount, Curve&& curve)
{
    const auto dry = 1.0f - amount;

    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        auto* samples = block.getChannelPointer (c);

        for (size_t i = 0; i < block.getNumSamples(); ++i)
            samples[i] = (float) curve (samples[i]) * amount + samples[i] * dry;
    }
}

void SoftSatStage::process (juce::dsp::AudioBlock<float>& block, float amount)
{
    // With no amount the curve would add exactly nothing.
    if (amount == 0.0f)
        return;

    // The mode is resolved once per block, not per sample.
    switch (settings.mode)
    {
        case 0:
            for (size_t c = 0; c < block.getNumChannels(); ++c)
                mixPowerLogistic (block.getChannelPointer (c), block.getNumSamples(), amount,
                                  settings.powerBlendCentre, settings.powerBlendSlope);
            break;
        case 1:  mix (block, amount, tanhKneeCurve); break;
        case 2:  mix (block, amount, [this] (double x) { return atanBlendCurve (x); }); break;
        case 4:  mix (block, amount, [this] (double x) { return logBlendCurve (x); }); break;
        case 5:  mix (block, amount, ceilingCurve); break;
        default: mix (block, amount, hardClip); break;
    }
}
