#pragma once

#include <juce_core/juce_core.h>

/** The scale rules shared by the preset browser and its dialogs. */
namespace PanelGeometry
{
    /** Contents are never drawn below 0.6 or above 2.0 times their base size. */
    inline float clampScale (float scale) noexcept
    {
        return juce::jlimit (0.6f, 2.0f, scale);
    }

    /** A base length at a scale, rounded to the nearest pixel (halves to even). */
    inline int scaled (float base, float scale) noexcept
    {
        return juce::roundToInt (base * scale);
    }

    /** Scale changes this small are ignored. */
    inline bool sameScale (float a, float b) noexcept
    {
        return std::abs (a - b) <= 0.0001f;
    }
}
