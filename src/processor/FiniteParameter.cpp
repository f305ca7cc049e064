/*
 * Parses text leniently, then turns infinities and NaN into zero.
 */
#include "FiniteParameter.h"
#include "io/UntrustedInput.h"

double finiteValueOfText (const juce::String& text)
{
    const auto value = UntrustedInput::numberOf (text);
    return std::isfinite (value) ? value : 0.0;
}
