#pragma once

#include <juce_graphics/juce_graphics.h>

/** Reads what the X server really shows: a window's place on the screen and the screen's pixels
    there, OpenGL surfaces included (the same pixels `xwd -root` would read). */
class ScreenCapture
{
public:
    ScreenCapture();
    ~ScreenCapture();

    bool isAvailable() const noexcept { return display != nullptr; }

    /** Whether the window is mapped and viewable. */
    bool isViewable (juce::uint64 window) const;

    /** The window's area in screen pixels (empty if it cannot be read). */
    juce::Rectangle<int> screenArea (juce::uint64 window) const;

    /** The screen's pixels in the given area. */
    juce::Image capture (juce::Rectangle<int> area) const;

    /** Captures the window's area and writes it as a PNG file. */
    bool writeScreenshot (juce::uint64 window, const juce::File& png) const;

private:
    struct _XDisplay* display = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScreenCapture)
};
