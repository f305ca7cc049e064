/*
 * Animates a picture of the limiter from one smoothed level, the louder channel's gain reduction.
 * pushLevels updates that level. paint maps it through frameIndexFor to one frame of the
 * processor's strip, or draws the vector drawing when there is no strip. Without OpenGL the frame
 * is drawn straight from the strip. With OpenGL, paint draws a rescaled frame 0 from frameCache
 * and, on top, an overlay of the pixels that the current frame brightens. Overlays are built by
 * makeLightOverlay and kept in overlayCache, and both caches are emptied when the scale or the
 * renderer changes.
 */
#include "GainReductionVantrelLumora.h"
#include "ScaledImages.h"
#include "processor/CorvaneAudioProcessor.h"

GainReductionVantrelLumora::GainReductionVantrelLumora (CorvaneAudioProcessor& p)
    : GainReductionView (p)
{
}

GainReductionVantrelLumora::~GainReductionVantrelLumora() = default;

void GainReductionVantrelLumora::pushLevels (float first, float second)
{
    if (isGloballyBypassed())
    {
        level = 0.0f;
        return;
    }

    // A negative reading means no new value, so that channel holds the current level as its
    // target.
    const auto a = first >= 0.0f ? std::abs (first) : level;
    const auto b = second >= 0.0f ? std::abs (second) : level;
    const bool slow = processor.slowDownLightsOn.load();

    // Tracks the louder channel with a 0.05 dB dead band. Slow lights use attack 0.16 and release
    // 0.025 instead of 0.88 and 0.92.
    level = followLevel (level, juce::jmax (a, b), 0.05f, slow ? 0.16f : 0.88f, slow ? 0.025f : 0.92f);
}

void GainReductionVantrelLumora::setAnimationStopped (bool shouldBeStopped)
{
    if (shouldBeStopped == animationStopped)
        return;

    animationStopped = shouldBeStopped;
    repaint();
}

void GainReductionVantrelLumora::setScale (float newScale)
{
    if (newScale == scale)
        return;

    scale = newScale;
    // Cached images are sized in pixels for one scale, so a new scale makes all of them useless.
    frameCache.clear();
    overlayCache.clear();
    repaint();
}

void GainReductionVantrelLumora::setOpenGLActive (bool isActive)
{
    if (isActive == openGLActive)
        return;

    openGLActive = isActive;
    frameCache.clear();
    overlayCache.clear();
    repaint();
}

void GainReductionVantrelLumora::invalidateImageCaches()
{
    // Keeps the cache entries but tells the frame cache and each overlay's pixel-data listeners
    // that the pixels changed, so copies held by the renderer get refreshed.
    frameCache.invalidateRendererCopies();

    for (auto& entry : overlayCache)
        if (auto* pixels = entry.overlay.getPixelData())
            pixels->sendDataChangeMessage();
}

int GainReductionVantrelLumora::frameIndexFor (float levelDb, bool stopped, int frameCount) noexcept
{
    // The power curve makes small reductions already move the picture far (1 dB is 0.707).
    const auto position = stopped ? 0.7f : std::pow (juce::jlimit (0.0f, 1.0f, levelDb / 18.0f), 0.12f);
    // Example: 1 dB gives (1/18)^0.12 ≈ 0.707, which is frame 71 of 101. Readings of 18 dB or more
    // give frame 100. A stopped animation always shows 0.7, frame 70.
    const auto index = (int) std::round (position * (float) (frameCount - 1));
    return juce::jmin (index, frameCount - 1);
}

int GainReductionVantrelLumora::frameCountOf (const juce::Image& strip) noexcept
{
    // At most maxFrames frames and at least one; a strip shorter than maxFrames pixels gets one
    // frame per pixel row.
    return juce::jmax (1, juce::jmin (strip.getHeight(), maxFrames));
}

juce::int64 GainReductionVantrelLumora::getPictureKey() const
{
    // The frame shown and the colour; without a strip the vector drawing does not move.
    const auto& strip = altColour ? processor.gainReductionFramesAlt : processor.gainReductionFrames;
    const auto frame = strip.isValid() ? frameIndexFor (level, animationStopped, frameCountOf (strip)) : -1;
    // Each frame and colour pair gets its own key: frame 71 in the alternative colour gives 144 +
    // 1 = 145. With no strip the frame is -1, so the key is 0 or 1.
    return (juce::int64) (frame + 1) * 2 + (altColour ? 1 : 0);
}

void GainReductionVantrelLumora::paint (juce::Graphics& g)
{
    const auto w = juce::jmax (1, getWidth());
    const auto h = juce::jmax (1, getHeight());
    const auto& strip = altColour ? processor.gainReductionFramesAlt : processor.gainReductionFrames;

    // With no strip, the vector drawing is stretched over the whole view, or nothing is drawn if
    // there is none.
    if (! strip.isValid())
    {
        if (auto* drawing = processor.gainReductionDrawable.get())
        {
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            drawing->drawWithin (g, { 0.0f, 0.0f, (float) w, (float) h }, juce::RectanglePlacement::stretchToFit, 1.0f);
        }

        return;
    }

    const auto frames = frameCountOf (strip);
    // Integer division: a strip 8080 pixels high with 101 frames has 80-pixel frames.
    const auto frameHeight = juce::jmax (1, strip.getHeight() / frames);
    const auto k = frameIndexFor (level, animationStopped, frames);
    // Clamped so that the source rectangle never reaches past the bottom of the strip.
    const auto sourceY = k < 0 ? 0 : juce::jlimit (0, juce::jmax (0, strip.getHeight() - frameHeight), k * frameHeight);
    const auto quality = juce::Graphics::highResamplingQuality;

    g.setImageResamplingQuality (quality);

    if (openGLActive)
    {
        // The physical scale of this view: on Linux the window and system DPI factors that the
        // shared measure also takes are always 1, so the two agree.
        const auto f = getPhysicalPixelScale (*this);
        // Targets are in physical pixels, so the cached images match the display resolution.
        const auto targetW = juce::jmax (1, juce::roundToInt (f * (float) w));
        const auto targetH = juce::jmax (1, juce::roundToInt (f * (float) h));
        const juce::Rectangle<int> frameZero (0, 0, strip.getWidth(), frameHeight);
        const juce::Rectangle<int> frame (0, sourceY, strip.getWidth(), frameHeight);

        // Frame 0 is the unlit base. The overlay adds only what the current frame lights up, so
        // both fit in textures no matter how tall the strip is.
        const auto base = frameCache.get (strip, frameZero, targetW, targetH, quality);
        const auto overlay = getCachedLightOverlay (strip, frameZero, frame, targetW, targetH, quality);

        if (base.isValid() && overlay.isValid())
        {
            g.drawImage (base, 0, 0, w, h, 0, 0, base.getWidth(), base.getHeight());
            g.drawImage (overlay, 0, 0, w, h, 0, 0, overlay.getWidth(), overlay.getHeight());
            return;
        }

        // Never draw from the whole strip here: no texture can hold it. A frame on its own is
        // small enough, and without one the vector drawing stands in.
        if (auto single = frameCache.get (strip, frame, targetW, targetH, quality); single.isValid())
            g.drawImage (single, 0, 0, w, h, 0, 0, single.getWidth(), single.getHeight());
        else if (auto* drawing = processor.gainReductionDrawable.get())
            drawing->drawWithin (g, { 0.0f, 0.0f, (float) w, (float) h }, juce::RectanglePlacement::stretchToFit, 1.0f);

        return;
    }

    g.drawImage (strip, 0, 0, w, h, 0, sourceY, strip.getWidth(), frameHeight);
}

juce::Image GainReductionVantrelLumora::getCachedLightOverlay (const juce::Image& strip, juce::Rectangle<int> frameZero,
                                                               juce::Rectangle<int> frame, int width, int height,
                                                               juce::Graphics::ResamplingQuality quality)
{
    // Linear search. Entries match only when they come from the same pixel data and share every
    // rectangle, size and quality.
    for (auto& entry : overlayCache)
        if (entry.strip.getPixelData() == strip.getPixelData() && entry.frameZero == frameZero
            && entry.frame == frame && entry.width == width && entry.height == height && entry.quality == quality)
            return entry.overlay;

    // When full, the oldest entry, the one at the front, is dropped, whether or not it was used
    // recently.
    if (overlayCache.size() >= maxCachedImages)
        overlayCache.erase (overlayCache.begin());

    auto overlay = makeLightOverlay (frameCache.get (strip, frameZero, width, height, quality),
                                     frameCache.get (strip, frame, width, height, quality));

    // A failed overlay is not cached, so the next paint tries to build it again.
    if (overlay.isNull())
        return {};

    overlayCache.push_back ({ strip, frameZero, frame, overlay, width, height, quality });
    return overlay;
}

juce::Image GainReductionVantrelLumora::makeLightOverlay (const juce::Image& baseImage, const juce::Image& currentImage)
{
    if (! baseImage.isValid() || ! currentImage.isValid() || baseImage.getBounds() != currentImage.getBounds()
        || baseImage.getBounds().isEmpty())
        return {};

    // Compare the stored (premultiplied) bytes; an RGB image reads as opaque.
    const auto base = baseImage.convertedToFormat (juce::Image::ARGB);
    const auto current = currentImage.convertedToFormat (juce::Image::ARGB);
    juce::Image overlay (juce::Image::ARGB, base.getWidth(), base.getHeight(), true);

    const juce::Image::BitmapData baseData (base, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData currentData (current, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData overlayData (overlay, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < base.getHeight(); ++y)
    {
        for (int x = 0; x < base.getWidth(); ++x)
        {
            // Pixels that are transparent in the current frame can add no light.
            const auto& c = *reinterpret_cast<const juce::PixelARGB*> (currentData.getPixelPointer (x, y));

            if (c.getAlpha() == 0)
                continue;

            const auto& b = *reinterpret_cast<const juce::PixelARGB*> (baseData.getPixelPointer (x, y));
            // d is the largest increase in any premultiplied channel. Example: current
            // (200,120,60,255) over base (150,110,60,255) gives d = 50, then t = min(255, 32) =
            // 32, stored at alpha 32.
            const auto d = juce::jmax ((int) c.getRed() - (int) b.getRed(), (int) c.getGreen() - (int) b.getGreen(),
                                       (int) c.getBlue() - (int) b.getBlue(), (int) c.getAlpha() - (int) b.getAlpha());

            // Changes of 18 or less count as noise, not light.
            if (d <= 18)
                continue;

            const auto t = juce::jmin ((int) c.getAlpha(), d - 18);

            // Faint differences are left out, which keeps the overlay sparse.
            if (t <= 9)
                continue;

            // Keeps the current pixel's colour, with alpha capped at 180 so the overlay never
            // fully hides the base.
            overlayData.setPixelColour (x, y, juce::Colour (c.getRed(), c.getGreen(), c.getBlue(),
                                                            (juce::uint8) juce::jmin (t, 180)));
        }
    }

    return overlay;
}

void GainReductionVantrelLumora::mouseEnter (const juce::MouseEvent&)
{
    // An empty tooltipId sends no tooltip events.
    if (tooltipId.isNotEmpty())
        notifyTooltip (onTooltip, true, tooltipId);
}

void GainReductionVantrelLumora::mouseExit (const juce::MouseEvent&)
{
    if (tooltipId.isNotEmpty())
        notifyTooltip (onTooltip, false, tooltipId);
}
