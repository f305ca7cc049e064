#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

/** Regions of art resampled in software to a physical size, kept oldest first up to a fixed
    count. Entries are keyed by the source's pixel data (identity, not content), the region, the
    size and the quality. A failed rescale is not kept. */
class ScaledFrameCache
{
public:
    explicit ScaledFrameCache (size_t maximumEntries) : capacity (maximumEntries) {}

    juce::Image get (const juce::Image& source, juce::Rectangle<int> region,
                     int width, int height, juce::Graphics::ResamplingQuality quality);

    void clear()                     { entries.clear(); }
    size_t size() const noexcept     { return entries.size(); }

    /** Makes renderers rebuild their copies of every cached image; the entries stay. */
    void invalidate();

private:
    struct Entry
    {
        juce::Image source;
        juce::Rectangle<int> region;
        juce::Image scaled;
        int width, height;
        juce::Graphics::ResamplingQuality quality;
    };

    size_t capacity;
    std::vector<Entry> entries;
};
