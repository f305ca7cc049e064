#pragma once

#include <juce_graphics/juce_graphics.h>

/** The editor's scale: 0.6 to 2.0 times the 810 x 670 base size, in steps of 0.2.
    Scales are floats; step comparisons allow a tiny tolerance so that a stored 1.4 (1.39999998 as a
    float) still counts as the 1.4 step, and a value midway between two steps picks the lower one. */
namespace UiScale
{
    constexpr float minimum = 0.6f, maximum = 2.0f;
    constexpr int baseWidth = 810, baseHeight = 670;
    constexpr int numSteps = 8;

    /** The step of an index, 0.6 + 0.2 x index (0 to 7). */
    float stepAt (int index);

    /** Clamped to [0.6, 2.0]; a non-finite value counts as 0 (so 0.6). */
    float clampScale (float scale);

    /** The settings text of a scale: not a number (or not finite) reads as 0. */
    float parseStoredScale (const juce::String& text);

    /** The index of the nearest step; on a tie the lower step wins. */
    int nearestStepIndex (float scale);

    /** The window size at a scale, each side rounded (halves to even). */
    juce::Rectangle<int> windowBounds (float scale);

    /** The largest step of 2.0 ... 0.8 not above the (clamped) request whose window fits the display
        area less a 48-pixel margin, else 0.6. An empty area fits nothing and returns the request. */
    float fitToArea (float requested, juce::Rectangle<int> displayArea);
}
