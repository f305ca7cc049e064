#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the two sheets over the main panel put the controls a person clicks to use and to leave
    them, for a sheet of a given size: the sheets lay themselves out with these, and anything that
    must find those controls on screen asks the same functions. */
namespace SheetLayout
{
    /** The settings panel's unit: the smaller of width / 810 and height / 670. Its pixel values
        truncate toward zero. */
    inline float settingsUnit (int width, int height) noexcept
    {
        return juce::jmin ((float) width / 810.0f, (float) height / 670.0f);
    }

    /** A settings row, 0 to 4 from the top of the screen. */
    inline juce::Rectangle<int> settingsRow (int screenRow, int width, int height) noexcept
    {
        const auto u = settingsUnit (width, height);
        const auto rowX = (int) (56.0f * u);
        const auto y0 = 127.75f * u + 6.0f;
        const auto rowSpacing = 48.0f * u;
        const float rowY[] = { y0, y0 + rowSpacing, (rowSpacing + rowSpacing) + y0, 3.0f * rowSpacing + y0, 4.0f * rowSpacing + y0 };

        return { rowX, (int) rowY[juce::jlimit (0, 4, screenRow)], width - 2 * rowX, (int) (28.0f * u) };
    }

    /** The settings panel's close button: its symbol fills the middle third. */
    inline juce::Rectangle<int> settingsCloseButton (int width, int height) noexcept
    {
        const auto u = settingsUnit (width, height);
        const auto p = (int) (15.0f * u), q = (int) (30.0f * u);
        const auto size = 3 * p < 1 ? 0 : 3 * p;
        return { width - (q + 2 * p), q - p, size, size };
    }

    /** The "Suggest A Start" panel's exit button at its scale: its symbol fills the middle third. */
    inline juce::Rectangle<int> assistantExitButton (float scale, int width) noexcept
    {
        const auto p = juce::roundToInt (15.0f * scale), q = juce::roundToInt (30.0f * scale);
        const auto size = juce::jmax (3 * p, 0);
        return { width - 2 * p - q - 3, q - p, size, size };
    }
}
