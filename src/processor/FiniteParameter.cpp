#include "FiniteParameter.h"

double finiteValueOfText (const juce::String& text)
{
    const auto value = text.getDoubleValue();
    return std::isfinite (value) ? value : 0.0;
}
