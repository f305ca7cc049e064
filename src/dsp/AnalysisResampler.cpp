/*
 * Copies float input into a double buffer, runs the multi-stage resampler on it, and copies the
 * converted samples into a float buffer whose leading part is returned. setRates must run first,
 * since process returns an empty block until a resampler exists.
 */
#include "AnalysisResampler.h"

AnalysisResampler::AnalysisResampler() = default;
AnalysisResampler::~AnalysisResampler() = default;

void AnalysisResampler::setRates (const juce::dsp::ProcessSpec& input, const juce::dsp::ProcessSpec& output)
{
    inputSpec = input;
    outputSpec = output;
    // More than two input channels are reduced to the first two; zero channels count as one.
    numChannels = input.numChannels >= 2 ? 2 : 1;
    ratesMatch = input.sampleRate == output.sampleRate;
    juce::Logger::writeToLog ("resampler fs is it matching: " + juce::String (ratesMatch ? 1 : 0));

    // At least one sample, so a zero maximum block size still gives usable buffers.
    const int maxInput = juce::jmax (1, (int) input.maximumBlockSize);
    resampler = std::make_unique<MultiStageResampler>();
    resampler->prepare (input.sampleRate, output.sampleRate, maxInput, numChannels,
                        transitionBandPercent, attenuationDb);

    // Upward conversions yield more samples than they take: size for the most one call can give.
    doubleBuffer.setSize (numChannels, maxInput);
    floatBuffer.setSize (numChannels, juce::jmax ((int) output.maximumBlockSize, resampler->getMaxOutputLength()));
}

juce::dsp::AudioBlock<float> AnalysisResampler::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    if (resampler == nullptr)
        return {};

    jassert ((int) block.getNumSamples() <= doubleBuffer.getNumSamples());
    // In release builds a block longer than prepared is cut to the buffer length, and its tail is
    // dropped.
    const int numInput = juce::jmin ((int) block.getNumSamples(), doubleBuffer.getNumSamples());
    const int channels = juce::jmin (numChannels, (int) block.getNumChannels());

    for (int ch = 0; ch < numChannels; ++ch)
    {
        if (ch < channels)
        {
            const float* source = block.getChannelPointer ((size_t) ch);
            std::copy (source, source + numInput, doubleBuffer.getWritePointer (ch));
        }
        else
        {
            // A mono block fed to a two-channel wrapper gets a silent second channel, so the
            // resampler receives every channel it was prepared for.
            doubleBuffer.clear (ch, 0, numInput);
        }
    }

    const int numOutput = resampler->process (doubleBuffer.getArrayOfReadPointers(), numInput);
    const double* const* converted = resampler->getOutput();

    for (int ch = 0; ch < numChannels; ++ch)
        std::copy (converted[ch], converted[ch] + numOutput, floatBuffer.getWritePointer (ch));

    // The returned block views floatBuffer and is overwritten by the next call.
    return juce::dsp::AudioBlock<float> (floatBuffer).getSubBlock (0, (size_t) numOutput);
}
