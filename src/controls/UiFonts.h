#pragma once

#include <juce_graphics/juce_graphics.h>

/** Fonts made from the embedded typefaces, sized by point height as the layout gives them. */
namespace UiFonts
{
    /** The typeface of an embedded font ("InterTightRegular_ttf"), made once per process and shared;
        null when unknown. */
    juce::Typeface::Ptr makeTypeface (const char* resourceName);

    /** The font of a typeface at a point height (not a line height), with an extra kerning factor.
        A null typeface gives JUCE's default face at that point height. */
    juce::Font makeFont (juce::Typeface::Ptr typeface, float pointHeight, float kerningFactor = 0.0f);

    /** Shorthand for makeFont (makeTypeface (resourceName), pointHeight, kerningFactor). */
    juce::Font makeFont (const char* resourceName, float pointHeight, float kerningFactor = 0.0f);

    /** The advance width of a line of text, trailing blanks included. */
    float getStringWidth (const juce::Font& font, const juce::String& text);
}
