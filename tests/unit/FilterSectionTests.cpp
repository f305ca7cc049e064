#include "dsp/FilterSection.h"

#include <gtest/gtest.h>

#include <cstring>

// Sections stepped sample by sample through a chain must give what JUCE's filters give running
// one section over each whole block: the same bits, NaN and the states' end-of-block snap included.
TEST (FilterSection, ChainMatchesJuceFiltersBitForBit)
{
    using Maker = juce::dsp::IIR::Coefficients<float>;
    const Maker::Ptr designs[] = { Maker::makePeakFilter (48000.0, 3230.0f, 0.1f, 0.42f),
                                   Maker::makeHighShelf (48000.0, 19000.0f, 0.7071f, 2.4f),
                                   Maker::makeBandPass (48000.0, 60.0f, 0.7071f) };

    std::vector<juce::dsp::IIR::Filter<float>> filters;
    std::vector<FilterSection> sections (std::size (designs));

    for (auto& design : designs)
        filters.emplace_back (design);

    juce::Random random (5);
    int start = 0;

    for (int block = 0; block < 60; ++block)
    {
        const int length = random.nextInt (300);
        juce::AudioBuffer<float> expected (1, juce::jmax (1, length));

        for (int i = 0; i < length; ++i)   // noise, long silences where states shrink, one NaN
            expected.setSample (0, i, start + i == 4000 ? std::numeric_limits<float>::quiet_NaN()
                                      : (block / 10) % 2 == 0 ? random.nextFloat() - 0.5f : 0.0f);

        juce::AudioBuffer<float> actual;
        actual.makeCopyOf (expected);

        auto view = juce::dsp::AudioBlock<float> (expected).getSubBlock (0, (size_t) length);
        for (auto& filter : filters)
            filter.process (juce::dsp::ProcessContextReplacing<float> (view));

        auto* samples = actual.getWritePointer (0);
        for (int i = 0; i < length; ++i)
            for (size_t s = 0; s < sections.size(); ++s)
                samples[i] = sections[s].process (designs[s]->getRawCoefficients(), samples[i]);

        for (auto& section : sections)
            section.snapToZero();

        ASSERT_EQ (std::memcmp (expected.getReadPointer (0), samples, sizeof (float) * (size_t) length), 0) << "block " << block;
        start += length;
    }
}
