#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Physical pixels per logical unit at which a component is shown, 1 to 4. */
float getPhysicalPixelScale (const juce::Component& component);

/** The scale of the primary display, or 1 when there is no display at all (headless runs). */
float getPrimaryDisplayScale();

/** A region of an image resampled in software to width x height; null when the region is not
    wholly inside the source or a size is not positive. Used to pre-scale art for OpenGL, which
    cannot take the tall filmstrips as textures. */
juce::Image rescaleImageRegion (const juce::Image& source, juce::Rectangle<int> region,
                                int width, int height, juce::Graphics::ResamplingQuality quality);
