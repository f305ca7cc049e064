/*
 * Looks up a resampled region by a linear scan of a small vector; on a miss it resamples with
 * rescaleImageRegion and appends the result, dropping the front entry once capacity is reached.
 */
#include "ScaledFrameCache.h"
#include "ScaledImages.h"

juce::Image ScaledFrameCache::get (const juce::Image& source, juce::Rectangle<int> region,
                                   int width, int height, juce::Graphics::ResamplingQuality quality)
{
    for (auto& entry : entries)
        if (entry.source.getPixelData() == source.getPixelData() && entry.region == region
            && entry.width == width && entry.height == height && entry.quality == quality)
            return entry.scaled;

    auto scaled = rescaleImageRegion (source, region, width, height, quality);

    if (scaled.isNull())
        return {};

    // Eviction follows insertion order, not use: a hit never moves an entry, so the first one
    // stored is the first one dropped.
    if (entries.size() >= capacity)
        entries.erase (entries.begin());

    entries.push_back ({ source, region, scaled, width, height, quality });
    return scaled;
}

void ScaledFrameCache::invalidate()
{
    // Only marks each cached image's pixel data as changed; the keys and images stay as they are.
    for (auto& entry : entries)
        if (auto* pixels = entry.scaled.getPixelData())
            pixels->sendDataChangeMessage();
}
