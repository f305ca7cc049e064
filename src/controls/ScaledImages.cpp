#include "ScaledImages.h"

namespace
{
    // Linux has no per-window or system DPI query beyond what JUCE reports through the peer and the
    // displays, so these factors are 1, as on a system that lacks the query.
    constexpr float windowDpiFactor = 1.0f;
    constexpr float systemDpiFactor = 1.0f;
}

float getPrimaryDisplayScale()
{
    if (auto* primary = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return (float) primary->scale;

    return 1.0f;
}

float getPhysicalPixelScale (const juce::Component& component)
{
    auto s = component.getDesktopScaleFactor();

    if (auto* peer = component.getPeer())
        s = juce::jmax (s, (float) peer->getPlatformScaleFactor(), windowDpiFactor);

    auto d = getPrimaryDisplayScale();
    auto screenBounds = component.getScreenBounds();

    if (screenBounds.getWidth() > 0 && screenBounds.getHeight() > 0)
        if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenBounds))
            d = (float) display->scale;

    return juce::jlimit (1.0f, 4.0f, juce::jmax (systemDpiFactor, d, s));
}

juce::Image rescaleImageRegion (const juce::Image& source, juce::Rectangle<int> region,
                                int width, int height, juce::Graphics::ResamplingQuality quality)
{
    if (! source.isValid() || width <= 0 || height <= 0 || region.isEmpty()
        || ! source.getBounds().contains (region))
        return {};

    // Resampled straight from the source's pixels: a copy of the region first would draw the very
    // same pixels with the same renderer, at the cost of a copy as large as the region.
    auto sub = source.getClippedImage (region);
    return juce::SoftwareImageType().convert (sub.rescaled (width, height, quality));
}
