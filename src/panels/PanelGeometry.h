#pragma once

#include <juce_graphics/juce_graphics.h>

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

    /** A dialog's button in its bottom row, counted from the right (0 the rightmost): 120 x 30
        with margins of 10 at scale 1. */
    inline juce::Rectangle<int> dialogButton (int width, int height, float scale, int fromRight) noexcept
    {
        const auto m = scaled (10.0f, scale), bh = scaled (30.0f, scale), bw = scaled (120.0f, scale);
        return { width - (fromRight + 1) * (m + bw), height - m - bh, bw, bh };
    }

    /** Scale changes this small are ignored. */
    inline bool sameScale (float a, float b) noexcept
    {
        return std::abs (a - b) <= 0.0001f;
    }
}
