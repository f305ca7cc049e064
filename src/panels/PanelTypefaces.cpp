/*
 * Builds the panels' three embedded typefaces once, from their font resources, and makes a font
 * from any of them at a point height with a kerning factor.
 */
#include "PanelTypefaces.h"
#include "controls/UiFonts.h"

PanelTypefaces::PanelTypefaces()
    : regular (UiFonts::makeTypeface ("InterTightRegular_ttf")),
      semiBold (UiFonts::makeTypeface ("InterTightSemiBold_ttf")),
      extraLight (UiFonts::makeTypeface ("InterTightExtraLight_ttf"))
{
}

juce::Font PanelTypefaces::font (const juce::Typeface::Ptr& typeface, float pointHeight, float kerningFactor)
{
    return UiFonts::makeFont (typeface, pointHeight, kerningFactor);
}
