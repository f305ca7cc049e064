#pragma once

#include <juce_graphics/juce_graphics.h>

/** The embedded typefaces of the preset browser and its dialogs, made once and shared by every
    component that holds a juce::SharedResourcePointer to them (freed with the last holder). */
struct PanelTypefaces
{
    PanelTypefaces();

    juce::Typeface::Ptr regular, semiBold, extraLight;

    /** A font of one of the typefaces at a point height, with the panels' kerning. */
    static juce::Font font (const juce::Typeface::Ptr& typeface, float pointHeight, float kerningFactor = -0.0005f);
};
