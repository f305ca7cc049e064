#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Art rescaled in software to the exact physical size it is drawn at, so that OpenGL draws it
    almost 1:1. Entries are keyed by the source's pixel data (not its pixels), the target size, the
    quality and whether faint pixels were cleared; the oldest goes once 32 are held. */
class ScaledImageCache
{
public:
    static constexpr size_t maxEntries = 32;

    /** The cached or newly built copy; a null image (not cached) when rescaling fails. */
    juce::Image get (const juce::Image& source, int targetWidth, int targetHeight,
                     juce::Graphics::ResamplingQuality quality, bool clearFaintPixels);

    /** Makes every renderer-side copy (an OpenGL texture) be rebuilt from the pixels on next use. */
    void invalidateRendererCopies();

    void clear()                        { entries.clear(); }
    size_t size() const                 { return entries.size(); }

    /** Alpha at or below which a rescaled pixel becomes fully transparent. */
    static constexpr juce::uint8 faintAlpha = 5;

    /** A software copy of an image with its faint pixels made fully transparent. */
    static juce::Image withFaintPixelsCleared (const juce::Image&);

private:
    struct Entry
    {
        juce::Image source;     // holds the pixel data, so its address cannot be reused meanwhile
        juce::Image scaled;
        int targetWidth, targetHeight;
        juce::Graphics::ResamplingQuality quality;
        bool clearFaintPixels;
    };

    std::vector<Entry> entries;
};
