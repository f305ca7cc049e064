#pragma once

#include "GainReductionView.h"
#include "ScaledImageCache.h"

/** The animated picture of the limiter at work: one frame of a 101-frame strip, chosen by the
    louder channel's gain reduction. Without a strip it draws the processor's vector drawing.
    With OpenGL it never draws from the strip itself (taller than any texture): it draws a
    pre-rescaled frame 0 and a sparse overlay of what the current frame brightens. */
class GainReductionVantrelLumora : public GainReductionView
{
public:
    explicit GainReductionVantrelLumora (CorvaneAudioProcessor&);
    ~GainReductionVantrelLumora() override;

    /** Once per refresh tick with the gain-reduction pair in dB (-1: no new value). */
    void pushLevels (float first, float second);

    void setAnimationStopped (bool shouldBeStopped);
    void setScale (float newScale);
    void setOpenGLActive (bool isActive);
    void invalidateImageCaches();

    float getLevel() const noexcept     { return level; }

    /** The strip frame shown for a level, of frameCount frames. */
    static int frameIndexFor (float levelDb, bool animationStopped, int frameCount) noexcept;

    /** The pixels of current that are clearly brighter than base, as a sparse ARGB image; null
        when the two are not valid images of one size. */
    static juce::Image makeLightOverlay (const juce::Image& base, const juce::Image& current);

    size_t getFrameCacheSize() const noexcept     { return frameCache.size(); }
    size_t getOverlayCacheSize() const noexcept   { return overlayCache.size(); }

    static constexpr size_t maxCachedImages = 128;
    static constexpr int maxFrames = 101;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override {}

    juce::String tooltipId;

protected:
    juce::int64 getPictureKey() const override;

private:
    static int frameCountOf (const juce::Image& strip) noexcept;

    juce::Image getCachedLightOverlay (const juce::Image& strip, juce::Rectangle<int> frameZero,
                                       juce::Rectangle<int> frame, int width, int height,
                                       juce::Graphics::ResamplingQuality quality);

    struct OverlayEntry
    {
        juce::Image strip;
        juce::Rectangle<int> frameZero, frame;
        juce::Image overlay;
        int width, height;
        juce::Graphics::ResamplingQuality quality;
    };

    float scale = 1.0f;
    float level = 0.0f;
    bool animationStopped = false, openGLActive = false;
    ScaledImageCache frameCache { maxCachedImages };
    std::vector<OverlayEntry> overlayCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainReductionVantrelLumora)
};
