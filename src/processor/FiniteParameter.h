#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <type_traits>

/** A plain value from text that a person types or a host passes: the text's leading number, and 0
    for text that is no finite number ("nan", "inf", "1e999"), which no parameter may receive. */
double finiteValueOfText (const juce::String& text);

/** A JUCE parameter that never takes NaN. A host may hand any normalised value (automation,
    setValue): JUCE carries a NaN into the parameter, the audio and every control bound to it, so
    here every conversion goes through a range whose legal value for NaN is the parameter's
    default. Every other value converts exactly as JUCE's own range does. */
template <typename JuceParameter>
class FiniteParameter final : public JuceParameter
{
public:
    template <typename... Args>
    explicit FiniteParameter (Args&&... args)
        : JuceParameter (std::forward<Args> (args)...), finiteRange (makeRange())
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override   { return finiteRange; }

    /** The value the parameter acts on, which the state holds too. JUCE's boolean hands back
        whatever a host set, NaN included, though it acts on value >= 0.5. */
    float getValue() const override   { return this->convertTo0to1 (valueActedOn()); }

private:
    float valueActedOn() const
    {
        if constexpr (std::is_same_v<JuceParameter, juce::AudioParameterChoice>)
            return (float) this->getIndex();
        else
            return (float) this->get();
    }

    const juce::NormalisableRange<float>& jucesRange() const    { return JuceParameter::getNormalisableRange(); }

    float defaultPlainValue() const
    {
        const auto& parameter = static_cast<const juce::AudioProcessorParameter&> (*this);
        return jucesRange().snapToLegalValue (jucesRange().convertFrom0to1 (parameter.getDefaultValue()));
    }

    juce::NormalisableRange<float> makeRange() const
    {
        const auto& own = jucesRange();
        juce::NormalisableRange<float> finite (own.start, own.end,
                                               [this] (float, float, float proportion) { return jucesRange().convertFrom0to1 (proportion); },
                                               [this] (float, float, float plain)      { return jucesRange().convertTo0to1 (plain); },
                                               [this] (float, float, float plain)
                                               {
                                                   return std::isnan (plain) ? defaultPlainValue() : jucesRange().snapToLegalValue (plain);
                                               });
        finite.interval = own.interval;
        finite.skew = own.skew;
        finite.symmetricSkew = own.symmetricSkew;
        return finite;
    }

    const juce::NormalisableRange<float> finiteRange;
};
