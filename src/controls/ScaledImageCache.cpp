/*
 * Returns a stored copy when source pixel data, region, size, quality and the faint-pixel flag all
 * match. Otherwise it rescales, optionally clears near-transparent pixels, and appends the result,
 * dropping the oldest entry when full. The source callback runs after each successful rescale,
 * before the faint-pixel pass.
 */
#include "ScaledImageCache.h"
#include "ScaledImages.h"

juce::Image ScaledImageCache::get (const juce::Image& source, juce::Rectangle<int> region, int targetWidth, int targetHeight,
                                   juce::Graphics::ResamplingQuality quality, bool clearFaintPixels)
{
    const auto* pixels = source.getPixelData();

    for (const auto& e : entries)
        if (e.source.getPixelData() == pixels && e.region == region && e.targetWidth == targetWidth && e.targetHeight == targetHeight
            && e.quality == quality && e.clearFaintPixels == clearFaintPixels)
            return e.scaled;

    auto result = rescaleImageRegion (source, region, targetWidth, targetHeight, quality);

    if (result.isNull())
        return {};

    // Runs only on a miss whose rescale succeeded, so hits never call it.
    if (sourceRescaled)
        sourceRescaled (source);

    // If clearing fails, the plain rescaled image is stored under the flag.
    if (clearFaintPixels && result.hasAlphaChannel())
        if (auto cleared = withFaintPixelsCleared (result); cleared.isValid())
            result = cleared;

    if (entries.size() >= capacity)
        entries.erase (entries.begin());

    entries.push_back ({ source, region, result, targetWidth, targetHeight, quality, clearFaintPixels });
    return result;
}

void ScaledImageCache::invalidateRendererCopies()
{
    for (auto& e : entries)
        if (auto* pixels = e.scaled.getPixelData())
            pixels->sendDataChangeMessage();
}

juce::Image ScaledImageCache::withFaintPixelsCleared (const juce::Image& image)
{
    auto copy = juce::SoftwareImageType().convert (image);

    if (copy.isNull())
        return {};

    // convert can return the same pixel data as the input, so duplicating before writing leaves
    // the caller's image unchanged.
    copy.duplicateIfShared();
    juce::Image::BitmapData data (copy, juce::Image::BitmapData::readWrite);

    // With faintAlpha at 5, a pixel of alpha 5 becomes fully clear, while alpha 6 is kept.
    for (int y = 0; y < data.height; ++y)
        for (int x = 0; x < data.width; ++x)
            if (const auto colour = data.getPixelColour (x, y); colour.getAlpha() <= faintAlpha)
                data.setPixelColour (x, y, colour.withAlpha ((juce::uint8) 0));   // premultiplied: all zero

    return copy;
}
