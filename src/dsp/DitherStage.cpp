#include "DitherStage.h"

namespace
{
    enum class SectionType { lowShelf, peak, highShelf };

    struct SectionDesign
    {
        SectionType type;
        float frequencyHz, q, gainDbInHyped;
    };

    // "Quiet" doubles every gain in dB.
    constexpr std::array<SectionDesign, DitherStage::numShapingSections> shapingDesign {{
        { SectionType::lowShelf,  1630.0f,  0.7071f, -1.18f },
        { SectionType::peak,      3230.0f,  0.1f,    -7.5f },
        { SectionType::highShelf, 20600.0f, 0.51f,    7.5f },
        { SectionType::peak,      12400.0f, 0.1f,    -5.0f },
        { SectionType::lowShelf,  1940.0f,  0.7071f, -0.01f },
        { SectionType::peak,      11100.0f, 0.1f,    -1.075f },
        { SectionType::peak,      4540.0f,  0.1f,    -1.425f },
        { SectionType::highShelf, 19000.0f, 0.7071f, -1.425f },
        { SectionType::peak,      1000.0f,  0.35f,   -0.5065f },
    }};

    // A section at or above Nyquist has no stable design: at low host rates (below 41.2 kHz for
    // the 20.6 kHz shelf) it is pulled down to just below Nyquist instead.
    constexpr double highestSectionFraction = 0.49;

    std::array<float, 6> designSection (const SectionDesign& d, double sampleRate, int mode) noexcept
    {
        using Maker = juce::dsp::IIR::ArrayCoefficients<float>;
        const auto frequency = (float) juce::jmin ((double) d.frequencyHz, sampleRate * highestSectionFraction);
        const auto gain = juce::Decibels::decibelsToGain (mode == 3 ? 2.0f * d.gainDbInHyped : d.gainDbInHyped);

        switch (d.type)
        {
            case SectionType::lowShelf:  return Maker::makeLowShelf (sampleRate, frequency, d.q, gain);
            case SectionType::highShelf: return Maker::makeHighShelf (sampleRate, frequency, d.q, gain);
            case SectionType::peak:      break;
        }

        return Maker::makePeakFilter (sampleRate, frequency, d.q, gain);
    }

    bool isShapedMode (int mode) noexcept { return mode == 2 || mode == 3; }
}

DitherStage::DitherStage()
{
    // Second-order storage from the start, so that designs on the audio thread allocate nothing.
    for (auto& coefficients : shapingCoefficients)
        coefficients = new Coefficients();
}

float DitherStage::amplitudeForMode (int m) noexcept
{
    switch (m)
    {
        case 1:  return 3.0517578e-5f;  // one step of 16-bit audio
        case 2:  return 7.236858e-5f;   // +7.5 dB
        case 3:  return 1.2504031e-4f;  // +12.25 dB
        default: return 0.0f;
    }
}

void DitherStage::prepare (double sampleRate, int numChannels, int maxBlockSize)
{
    spec = { sampleRate, (juce::uint32) juce::jmax (0, maxBlockSize), (juce::uint32) juce::jmax (0, numChannels) };
    noiseBuffer.setSize ((int) spec.numChannels, (int) spec.maximumBlockSize);
    noiseBuffer.clear();

    shapingStates.assign (spec.numChannels, SectionStates {});

    rebuildShaping();
}

void DitherStage::rebuildShaping() noexcept
{
    if (! isShapedMode (mode) || spec.sampleRate <= 0.0)
        return;

    // Written into the sections' existing coefficient sets: no allocation.
    for (size_t i = 0; i < shapingCoefficients.size(); ++i)
        *shapingCoefficients[i] = designSection (shapingDesign[i], spec.sampleRate, mode);
}

void DitherStage::process (const juce::dsp::AudioBlock<float>& block, bool applyTrim) noexcept
{
    if (mode != appliedMode)
    {
        appliedMode = mode;
        amplitude = amplitudeForMode (appliedMode);

        if (isShapedMode (appliedMode))
            rebuildShaping();
    }

    // Blocks longer than prepared are outside the contract; handle them in prepared-size pieces.
    const auto chunk = (size_t) noiseBuffer.getNumSamples();

    if (chunk > 0)
        for (size_t start = 0; start < block.getNumSamples(); start += chunk)
            addNoise (block.getSubBlock (start, juce::jmin (chunk, block.getNumSamples() - start)));

    if (applyTrim)
        block.multiplyBy (trimGain);
}

void DitherStage::addNoise (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numSamples = (int) block.getNumSamples();

    // juce::Random's own generator and nextFloat, inlined: the same numbers without two calls a
    // sample. The generator advances even in "Off", so every mode draws the same sequence.
    auto seed = (juce::uint64) random.getSeed();

    auto nextFloat = [&seed]
    {
        seed = (seed * 0x5deece66dULL + 11) & 0xffffffffffffULL;
        const auto result = (float) (juce::uint32) (seed >> 16) / ((float) std::numeric_limits<juce::uint32>::max() + 1.0f);
        return result == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : result;
    };

    for (int ch = 0; ch < noiseBuffer.getNumChannels(); ++ch)
    {
        auto* noise = noiseBuffer.getWritePointer (ch);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto first = nextFloat();
            noise[i] = (first - nextFloat()) * amplitude;
        }
    }

    random.setSeed ((juce::int64) seed);

    juce::dsp::AudioBlock<float> noiseBlock (noiseBuffer);
    noiseBlock = noiseBlock.getSubBlock (0, (size_t) numSamples);

    if (isShapedMode (appliedMode))
        for (size_t ch = 0; ch < noiseBlock.getNumChannels() && ch < shapingStates.size(); ++ch)
            shapeNoise (noiseBlock.getChannelPointer (ch), numSamples, shapingStates[ch]);

    const auto channels = juce::jmin (block.getNumChannels(), noiseBlock.getNumChannels());

    for (size_t ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::add (block.getChannelPointer (ch), noiseBlock.getChannelPointer (ch), numSamples);
}

void DitherStage::shapeNoise (float* noise, int numSamples, SectionStates& states) const noexcept
{
    // All sections in one pass: each sample goes down the whole chain, so the sections'
    // recursions overlap instead of running one block-long recursion after another.
    std::array<const float*, numShapingSections> k;
    auto sections = states;

    for (size_t s = 0; s < (size_t) numShapingSections; ++s)
        k[s] = shapingCoefficients[s]->getRawCoefficients();

    for (int i = 0; i < numSamples; ++i)
    {
        auto x = noise[i];

        for (size_t s = 0; s < (size_t) numShapingSections; ++s)
            x = sections[s].process (k[s], x);

        noise[i] = x;
    }

    for (auto& section : sections)
        section.snapToZero();

    states = sections;
}
