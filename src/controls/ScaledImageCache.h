#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

/** Art (or a region of it, such as one frame of a filmstrip) rescaled in software to the exact
    physical size it is drawn at, so that OpenGL draws it almost 1:1. Entries are keyed by the
    source's pixel data (identity, not content), the region, the target size, the quality and
    whether faint pixels were cleared; the oldest goes once the cache is full. A failed rescale is
    not kept. */
class ScaledImageCache
{
public:
    static constexpr size_t maxEntries = 32;

    /** onSourceRescaled is called with the source after each rescale it fed, e.g. to let go of
        pixels that only feed rescaled copies. */
    explicit ScaledImageCache (size_t maximumEntries = maxEntries,
                               std::function<void (const juce::Image&)> onSourceRescaled = {})
        : capacity (maximumEntries), sourceRescaled (std::move (onSourceRescaled)) {}

    /** The cached or newly built copy of a region; a null image (not cached) when rescaling fails. */
    juce::Image get (const juce::Image& source, juce::Rectangle<int> region, int targetWidth, int targetHeight,
                     juce::Graphics::ResamplingQuality quality, bool clearFaintPixels = false);

    /** The same for the whole source. */
    juce::Image get (const juce::Image& source, int targetWidth, int targetHeight,
                     juce::Graphics::ResamplingQuality quality, bool clearFaintPixels)
    {
        return get (source, source.getBounds(), targetWidth, targetHeight, quality, clearFaintPixels);
    }

    /** Makes every renderer-side copy (an OpenGL texture) be rebuilt from the pixels on next use;
        the entries stay. */
    void invalidateRendererCopies();

    void clear()                        { entries.clear(); }
    size_t size() const noexcept        { return entries.size(); }

    /** Alpha at or below which a rescaled pixel becomes fully transparent. */
    static constexpr juce::uint8 faintAlpha = 5;

    /** A software copy of an image with its faint pixels made fully transparent. */
    static juce::Image withFaintPixelsCleared (const juce::Image&);

private:
    struct Entry
    {
        juce::Image source;     // holds the pixel data, so its address cannot be reused meanwhile
        juce::Rectangle<int> region;
        juce::Image scaled;
        int targetWidth, targetHeight;
        juce::Graphics::ResamplingQuality quality;
        bool clearFaintPixels;
    };

    size_t capacity;
    std::function<void (const juce::Image&)> sourceRescaled;
    std::vector<Entry> entries;
};
