#include "MultiStageResampler.h"
#include "HalfBandStage.h"
#include "PolyphaseStage.h"

namespace
{
    // Kaiser's length formula runs about 0.3 dB short, and the stages add up their residues.
    constexpr double designMarginDb = 10.0;

    // A Kaiser-windowed sinc at these attenuations is -3 dB about this fraction of half its
    // transition band below its cutoff.
    constexpr double minus3dBOffset = 0.17;
}

MultiStageResampler::MultiStageResampler() = default;
MultiStageResampler::~MultiStageResampler() = default;

void MultiStageResampler::prepare (double inputRate, double outputRate, int maxInput, int numChannels,
                                   double transitionBandPercent, double attenuationDb)
{
    stages.clear();
    maxInputLength = juce::jmax (1, maxInput);
    passThrough.setSize (numChannels, maxInputLength);

    if (inputRate == outputRate || inputRate <= 0.0 || outputRate <= 0.0)
        return;

    const double attenuation = attenuationDb + designMarginDb;
    const double nyquist = 0.5 * juce::jmin (inputRate, outputRate);

    // Stop band from the Nyquist frequency on, -3 dB a transition band below it.
    const double transitionBand = juce::jlimit (0.1, 50.0, transitionBandPercent) * 0.01 * nyquist;
    const double transitionWidth = 2.0 * transitionBand / (1.0 + minus3dBOffset);
    const double cutoff = nyquist - 0.5 * transitionWidth;

    // Halve the higher rate while it stays above the lower one: the polyphase stage then spans
    // less than an octave at the low end.
    const bool down = outputRate < inputRate;
    const double lowRate = down ? outputRate : inputRate;
    double rate = down ? inputRate : outputRate;
    int halvings = 0;

    for (; 0.5 * rate > lowRate; rate *= 0.5)
        ++halvings;

    const auto halfBandRate = [rate, halvings, down] (int index)
    {
        // Higher rate of the index-th half-band stage in processing order.
        const int doublings = down ? halvings - index : index + 1;
        return rate * (double) (1 << doublings);
    };

    // The half-band delays, in seconds, set the polyphase stage's first output position, so
    // that the whole chain's output lines up with its input.
    double delaySeconds = 0.0;

    for (int i = 0; i < halvings; ++i)
        delaySeconds += HalfBandStage::latencyFor (halfBandRate (i), nyquist, attenuation) / halfBandRate (i);

    const auto direction = down ? HalfBandStage::Direction::down : HalfBandStage::Direction::up;
    const double polyphaseInputRate = down ? rate : inputRate;
    auto polyphase = std::make_unique<PolyphaseStage>();
    int stageInput = maxInputLength;

    if (! down)
    {
        polyphase->prepare (inputRate, rate, cutoff, transitionWidth, attenuation,
                            delaySeconds * polyphaseInputRate, numChannels, stageInput);
        stageInput = polyphase->getMaxOutputLength();
        stages.push_back (std::move (polyphase));
    }

    for (int i = 0; i < halvings; ++i)
    {
        auto stage = std::make_unique<HalfBandStage>();
        stage->prepare (direction, halfBandRate (i), nyquist, attenuation, numChannels, stageInput);
        stageInput = stage->getMaxOutputLength();
        stages.push_back (std::move (stage));
    }

    if (down)
    {
        polyphase->prepare (rate, outputRate, cutoff, transitionWidth, attenuation,
                            delaySeconds * polyphaseInputRate, numChannels, stageInput);
        stages.push_back (std::move (polyphase));
    }
}

int MultiStageResampler::process (const double* const* input, int numSamples) noexcept
{
    numSamples = juce::jlimit (0, maxInputLength, numSamples);

    if (stages.empty())
    {
        for (int ch = 0; ch < passThrough.getNumChannels(); ++ch)
            passThrough.copyFrom (ch, 0, input[ch], numSamples);

        return numSamples;
    }

    for (auto& stage : stages)
    {
        numSamples = stage->process (input, numSamples);
        input = stage->getOutput();
    }

    return numSamples;
}

const double* const* MultiStageResampler::getOutput() const noexcept
{
    return stages.empty() ? passThrough.getArrayOfReadPointers() : stages.back()->getOutput();
}

int MultiStageResampler::getMaxOutputLength() const noexcept
{
    return stages.empty() ? maxInputLength : stages.back()->getMaxOutputLength();
}

void MultiStageResampler::reset() noexcept
{
    for (auto& stage : stages)
        stage->reset();
}
