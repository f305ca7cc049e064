/*
 * Tests the two gain-reduction views built on the processor: GainReductionMeterLumora, two rows of
 * lights each following its own channel, and GainReductionVantrelLumora, one level that follows
 * the louder channel and is drawn as a frame of an image strip, as a vector drawing, or through an
 * OpenGL path with frame and overlay caches. Both views take levels through pushLevels and read
 * slowDownLightsOn, the bypass value and the art from the processor. Tests that swap processor
 * state put it back before the test ends. Also covered are ScaledImageCache eviction and reading
 * the unit colour flag from state.
 */
#include "ComponentTestSupport.h"
#include "controls/GainReductionMeterLumora.h"
#include "controls/GainReductionVantrelLumora.h"
#include "processor/UnitColourState.h"

using testing_support::snapshot;

using testing_support::setHostValue;

class GainReductionViewTest : public ProcessorComponentTest {};

TEST_F (GainReductionViewTest, LightsFollowEachRowWithDeadBandAttackAndRelease)
{
    // Each push is (upper, lower) in dB, applied to a fresh meter starting at 0. Attack covers
    // 0.45 of the gap (10 → 4.5), or 0.11 when slow (10 → 1.1). A rise of 0.4 is ignored, while
    // 0.6 moves to 0.27. Release drops 0.35 of the gap (4.5 → 2.925). A value of -1 or -3 leaves
    // the level as it was, and NaN keeps the row at its previous level.
    struct Case { const char* name; bool slow; std::vector<std::pair<float, float>> pushes; float upper, lower; };
    const Case cases[] {
        { "attack",                 false, { { 10.0f, 10.0f } },                    4.5f,  4.5f },
        { "slow attack",            true,  { { 10.0f, 10.0f } },                    1.1f,  1.1f },
        { "rise under dead band",   false, { { 0.4f, 0.4f } },                      0.0f,  0.0f },
        { "rise over dead band",    false, { { 0.6f, 0.6f } },                      0.27f, 0.27f },
        { "slow rise",              true,  { { 0.6f, 0.6f } },                      0.066f, 0.066f },
        { "release",                false, { { 10.0f, 10.0f }, { 0.0f, 0.0f } },    2.925f, 2.925f },
        // Below 2 dB the slow release speeds up: 0.018 + 0.037 x 0.45 of the gap.
        { "slow release near zero", true,  { { 10.0f, 10.0f }, { 0.0f, 0.0f } },    1.1f - 1.1f * 0.03465f, 1.1f - 1.1f * 0.03465f },
        { "no new value holds",     false, { { 10.0f, -1.0f }, { -1.0f, 10.0f } },  4.5f,  4.5f },
        { "negative sign dropped",  false, { { 10.0f, 10.0f }, { -1.0f, -3.0f } },  4.5f,  4.5f },
        { "not a number holds",     false, { { 10.0f, std::nanf ("") } },            4.5f,  0.0f },
    };

    for (const auto& c : cases)
    {
        GainReductionMeterLumora meter (*processor);
        // The flag is set after the meter exists, so it still affects the pushes that follow.
        processor->slowDownLightsOn = c.slow;

        for (auto [first, second] : c.pushes)
            meter.pushLevels (first, second);

        EXPECT_NEAR (meter.getLevel (0), c.upper, 1.0e-4f) << c.name;
        EXPECT_NEAR (meter.getLevel (1), c.lower, 1.0e-4f) << c.name;
    }
}

TEST_F (GainReductionViewTest, BypassDarkensBothViewsAtOnce)
{
    GainReductionMeterLumora meter (*processor);
    GainReductionVantrelLumora display (*processor);
    meter.pushLevels (10.0f, 8.0f);
    display.pushLevels (10.0f, 8.0f);

    // Once bypass is set, the next push drops every level straight to 0, whatever was shown
    // before.
    setHostValue (*processor, "globalBypassed", 1.0f);
    meter.pushLevels (12.0f, 12.0f);
    display.pushLevels (12.0f, 12.0f);

    EXPECT_EQ (meter.getLevel (0), 0.0f);
    EXPECT_EQ (meter.getLevel (1), 0.0f);
    EXPECT_EQ (display.getLevel(), 0.0f);
}

TEST_F (GainReductionViewTest, MissingBypassValueAndLightArtFallBackSafely)
{
    setHostValue (*processor, "globalBypassed", 1.0f);
    // The bypass value pointer and the upper unlit art are taken away only while the views are
    // built, so the views behave as if the value and art were missing. The art is restored right
    // after construction and the pointer after the pushes.
    auto* bypassValue = std::exchange (processor->globalBypassedValue, nullptr);
    auto& upper = processor->guiImages.upperRowLightOff4xSizeV1_stacked_png;
    const auto savedUpper = std::exchange (upper, juce::Image());

    GainReductionMeterLumora meter (*processor);
    GainReductionVantrelLumora display (*processor);
    upper = savedUpper;

    // Without the value the views read "not bypassed" and keep following.
    meter.pushLevels (10.0f, 10.0f);
    display.pushLevels (10.0f, 10.0f);
    processor->globalBypassedValue = bypassValue;
    EXPECT_EQ (meter.getLevel (0), 4.5f);
    // The display covers 0.88 of the gap on attack: 10 → 8.8.
    EXPECT_NEAR (display.getLevel(), 8.8f, 1.0e-5f);

    // Without unlit cells the lit lights are still drawn.
    meter.setBounds (0, 0, 331, 96);
    const auto picture = snapshot (meter);
    EXPECT_GT (picture.getPixelAt (38, 38).getBlue(), 200);
    // At level 4.5, light 15 is far past the lit ones. With no unlit cell art, that light's centre
    // stays fully transparent.
    EXPECT_EQ (picture.getPixelAt (32 + 15 * 17 + 6, 38).getAlpha(), 0);
}

TEST_F (GainReductionViewTest, LightOpacitiesAndSpriteSizes)
{
    EXPECT_EQ (GainReductionMeterLumora::coreOpacity (0.0f), 0.0f);
    EXPECT_NEAR (GainReductionMeterLumora::coreOpacity (0.5f), 0.3f + 0.4f * std::pow (0.5f, 0.35f), 1.0e-5f);
    EXPECT_EQ (GainReductionMeterLumora::coreOpacity (1.0f), 1.0f);
    EXPECT_NEAR (GainReductionMeterLumora::glowOpacity (0.5f), 0.2125f, 1.0e-6f);

    // Odd sizes are raised to the cell's parity, so a sprite centres on its cell.
    EXPECT_EQ (GainReductionMeterLumora::spriteSizeFor (1.0f, false), 66);
    EXPECT_EQ (GainReductionMeterLumora::spriteSizeFor (1.0f, true), 68);
    EXPECT_EQ (GainReductionMeterLumora::spriteSizeFor (2.0f, false), 130);
    EXPECT_EQ (GainReductionMeterLumora::spriteSizeFor (0.6f, false), 41);
}

TEST_F (GainReductionViewTest, LitLightsEndAtTheLevel)
{
    GainReductionMeterLumora meter (*processor), dark (*processor);
    // Both meters use the same colour, so any difference between their pictures comes only from
    // the level; dark never gets a push and serves as the unlit reference.
    meter.altColour = dark.altColour = false;
    meter.setBounds (0, 0, 331, 96);
    dark.setBounds (0, 0, 331, 96);
    // 3.5 / 0.45 ≈ 7.78 dB makes the first attack step land at exactly 3.5, lighting lights 0–2
    // fully and light 3 halfway. A lower value of -1 leaves the second row unlit.
    meter.pushLevels (3.5f / 0.45f, -1.0f);

    const auto lit = snapshot (meter), unlit = snapshot (dark);
    auto centreOfLight = [] (int i, int row) { return juce::Point<int> (32 + 15 * i + 6, row == 0 ? 38 : 58); };

    const auto first = lit.getPixelAt (centreOfLight (0, 0).x, centreOfLight (0, 0).y);
    EXPECT_GT (first.getBlue(), 200);
    EXPECT_LT (first.getRed(), 80);

    // Light 3 is half lit: its core is fainter than a full one.
    const auto partial = lit.getPixelAt (centreOfLight (3, 0).x, centreOfLight (3, 0).y);
    EXPECT_LT (partial.getBlue(), first.getBlue());

    for (int i : { 6, 17 })
        EXPECT_EQ (lit.getPixelAt (centreOfLight (i, 0).x, centreOfLight (i, 0).y),
                   unlit.getPixelAt (centreOfLight (i, 0).x, centreOfLight (i, 0).y)) << "light " << i;
}

TEST_F (GainReductionViewTest, ViewsForwardPressesAboveTheLimitAndLetLowerPointsThrough)
{
    struct Recorder : juce::Component
    {
        void mouseDown (const juce::MouseEvent& e) override  { downs.add (e.getPosition()); }
        void mouseUp (const juce::MouseEvent&) override      { ++ups; }
        juce::Array<juce::Point<int>> downs;
        int ups = 0;
    };

    juce::Component parent;
    Recorder target;
    GainReductionMeterLumora meter (*processor);
    parent.setBounds (0, 0, 800, 600);
    parent.addAndMakeVisible (target);
    parent.addAndMakeVisible (meter);
    target.setBounds (0, 250, 800, 70);
    meter.setBounds (116, 191, 331, 96);
    meter.forwardTarget = &target;
    meter.hitTestLimitY = 63.0f;

    // Points at or below hitTestLimitY fall through to whatever lies beneath; a negative limit
    // turns the check off.
    EXPECT_TRUE (meter.hitTest (10, 62));
    EXPECT_FALSE (meter.hitTest (10, 63));
    meter.hitTestLimitY = -1.0f;
    EXPECT_TRUE (meter.hitTest (10, 90));

    const auto press = testing_support::mouseEventAt (meter, { 20, 40 });
    meter.mouseDown (press);
    meter.mouseUp (press);

    ASSERT_EQ (target.downs.size(), 1);
    // The press at (20, 40) in the meter is at (136, 231) in the parent, because the meter sits at
    // (116, 191). Relative to the target at y 250, that becomes (136, -19). The release is
    // forwarded as well.
    EXPECT_EQ (target.downs[0], juce::Point<int> (136, -19));
    EXPECT_EQ (target.ups, 1);
}

//==============================================================================
namespace
{
    juce::Colour grey (juce::uint8 level)   { return { level, level, level }; }

    /** A strip whose frame k is the grey 2k, so a pixel tells the frame drawn. */
    juce::Image greyCodedStrip (int frames, int frameHeight)
    {
        juce::Image strip (juce::Image::ARGB, 8, frames * frameHeight, false);
        juce::Graphics g (strip);

        for (int k = 0; k < frames; ++k)
        {
            g.setColour (grey ((juce::uint8) juce::jmin (255, 2 * k)));
            g.fillRect (0, k * frameHeight, 8, frameHeight);
        }

        return strip;
    }

    /** Swaps a processor's display art for the length of a test. */
    struct ScopedDisplayArt
    {
        // Saves both strips and restores them on destruction, so later tests see the processor's
        // own art.
        ScopedDisplayArt (CorvaneAudioProcessor& p, juce::Image base, juce::Image alternative)
            : processor (p), savedBase (p.gainReductionFrames), savedAlternative (p.gainReductionFramesAlt)
        {
            p.gainReductionFrames = base;
            p.gainReductionFramesAlt = alternative;
        }

        ~ScopedDisplayArt()
        {
            processor.gainReductionFrames = savedBase;
            processor.gainReductionFramesAlt = savedAlternative;
        }

        CorvaneAudioProcessor& processor;
        juce::Image savedBase, savedAlternative;
    };

    int frameShown (const juce::Image& picture)
    {
        return picture.getPixelAt (picture.getWidth() / 2, picture.getHeight() / 2).getRed() / 2;
    }
}

TEST_F (GainReductionViewTest, DisplayFrameFollowsTheLouderChannel)
{
    struct Case { float level; bool stopped; int frames; int expected; };
    // Level 0 maps to frame 0 and 18 dB or more to the last frame. A stopped animation shows a
    // fixed frame whatever the level: 70 of 101, or 34 of 50. A one-frame strip always gives 0.
    const Case cases[] {
        { 0.0f, false, 101, 0 }, { 0.1f, false, 101, 54 }, { 1.0f, false, 101, 71 }, { 6.0f, false, 101, 88 },
        { 18.0f, false, 101, 100 }, { 40.0f, false, 101, 100 }, { 0.0f, true, 101, 70 }, { 12.0f, true, 101, 70 },
        { 18.0f, false, 50, 49 }, { 0.0f, true, 50, 34 }, { 5.0f, false, 1, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (GainReductionVantrelLumora::frameIndexFor (c.level, c.stopped, c.frames), c.expected)
            << c.level << " dB, stopped " << c.stopped << ", " << c.frames << " frames";

    struct Push { const char* name; bool slow; std::vector<std::pair<float, float>> pushes; float expected; };
    // Only the louder channel counts: 2 and 10 give 8.8. A -1 holds the value, and a rise of 0.04
    // from 8.8 stays inside the dead band. A fall keeps 0.08 of the level. Slow mode rises to 1.6
    // and then keeps 0.975 of it.
    const Push pushes[] {
        { "louder channel",       false, { { 2.0f, 10.0f } },                  8.8f },
        { "held channel",         false, { { -1.0f, 10.0f }, { -1.0f, -1.0f } }, 8.8f },
        { "rise inside dead band", false, { { 10.0f, 0.0f }, { 8.84f, 0.0f } },  8.8f },
        { "fall",                 false, { { 10.0f, 0.0f }, { 0.0f, 0.0f } },   8.8f * 0.08f },
        { "slow rise and fall",   true,  { { 10.0f, 0.0f }, { 0.0f, 0.0f } },   1.6f * 0.975f },
    };

    for (const auto& p : pushes)
    {
        GainReductionVantrelLumora display (*processor);
        processor->slowDownLightsOn = p.slow;

        for (auto [first, second] : p.pushes)
            display.pushLevels (first, second);

        EXPECT_NEAR (display.getLevel(), p.expected, 1.0e-4f) << p.name;
    }
}

TEST_F (GainReductionViewTest, DisplayDrawsTheFrameOfItsColourOrTheVectorDrawing)
{
    ScopedDisplayArt art (*processor, greyCodedStrip (101, 4), {});
    GainReductionVantrelLumora display (*processor);
    display.altColour = false;
    display.setBounds (0, 0, 116, 106);

    EXPECT_EQ (frameShown (snapshot (display)), 0);
    display.setAnimationStopped (true);
    EXPECT_EQ (frameShown (snapshot (display)), 70);

    // Strips shorter than 101 rows have one frame per row.
    processor->gainReductionFrames = greyCodedStrip (50, 1);
    // The display reads the strip when it draws, so a replaced strip takes effect without building
    // the view again.
    EXPECT_EQ (frameShown (snapshot (display)), 34);

    // The alternative colour has no strip here: the vector drawing fills the view instead.
    ASSERT_NE (processor->gainReductionDrawable, nullptr);
    display.altColour = true;
    const auto vector = snapshot (display);
    int covered = 0;
    // Four corners and the centre are sampled; at least three must be covered by the drawing.
    for (auto [x, y] : { std::pair (2, 2), std::pair (113, 2), std::pair (2, 103), std::pair (113, 103), std::pair (58, 53) })
        covered += vector.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GE (covered, 3);

    auto drawing = std::move (processor->gainReductionDrawable);
    // With neither a strip nor a drawing, nothing is painted.
    EXPECT_EQ (snapshot (display).getPixelAt (58, 53).getAlpha(), 0);
    processor->gainReductionDrawable = std::move (drawing);
}

TEST_F (GainReductionViewTest, OpenGLDrawingUsesRescaledFrameZeroAndABrighteningOverlay)
{
    ScopedDisplayArt art (*processor, greyCodedStrip (101, 4), greyCodedStrip (101, 4));
    GainReductionVantrelLumora display (*processor);
    display.setBounds (0, 0, 116, 106);
    display.setOpenGLActive (true);
    display.setAnimationStopped (true);

    // Frame 70 is grey 140 over a black frame 0: the overlay holds it at alpha 140 - 18 = 122.
    const auto pixel = snapshot (display).getPixelAt (58, 53);
    // Per the comment above, the expected red is grey 140 at alpha 122, so 140 × 122 / 255 ≈ 67,
    // within 3.
    EXPECT_NEAR (pixel.getRed(), 140 * 122 / 255, 3);
    // Two scaled frames and one overlay are cached, and drawing again adds none.
    EXPECT_EQ (display.getFrameCacheSize(), 2u);
    EXPECT_EQ (display.getOverlayCacheSize(), 1u);

    snapshot (display);
    EXPECT_EQ (display.getFrameCacheSize(), 2u);

    display.setScale (2.0f);
    // Changing the scale empties both caches.
    EXPECT_EQ (display.getFrameCacheSize(), 0u);
    EXPECT_EQ (display.getOverlayCacheSize(), 0u);
}

TEST_F (GainReductionViewTest, OverlayKeepsOnlyClearlyBrighterPixels)
{
    juce::Image base (juce::Image::ARGB, 4, 1, true), current (juce::Image::ARGB, 4, 1, true);
    const juce::uint8 baseGrey = 100;

    for (int x = 0; x < 4; ++x)
        base.setPixelAt (x, 0, grey (baseGrey));

    current.setPixelAt (0, 0, grey (118));   // 18 brighter: not clearly brighter
    current.setPixelAt (1, 0, grey (127));   // t = 9: too faint
    current.setPixelAt (2, 0, grey (150));   // t = 32
    current.setPixelAt (3, 0, grey (255));   // t = 137, below the cap
    base.setPixelAt (3, 0, grey (0));        // d = 255: t capped at 180

    // Alpha is the brightening above 18, capped at 180. A difference of 18 gives 0, and 27 gives
    // 9, which is dropped as too faint. A difference of 50 gives 32, and 255 gives 237, which is
    // capped to 180.
    const auto overlay = GainReductionVantrelLumora::makeLightOverlay (base, current);
    ASSERT_TRUE (overlay.isValid());
    EXPECT_EQ (overlay.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (overlay.getPixelAt (1, 0).getAlpha(), 0);
    EXPECT_EQ (overlay.getPixelAt (2, 0).getAlpha(), 32);
    EXPECT_EQ (overlay.getPixelAt (3, 0).getAlpha(), 180);

    // Images of different sizes, or a null base, give a null overlay.
    EXPECT_TRUE (GainReductionVantrelLumora::makeLightOverlay (base, juce::Image (juce::Image::ARGB, 3, 1, true)).isNull());
    EXPECT_TRUE (GainReductionVantrelLumora::makeLightOverlay ({}, current).isNull());
}

TEST_F (GainReductionViewTest, FrameCacheDropsTheOldestBeyondItsSize)
{
    ScaledImageCache cache (2);
    const auto strip = greyCodedStrip (4, 4);
    const auto first = cache.get (strip, { 0, 0, 8, 4 }, 4, 2, juce::Graphics::highResamplingQuality);

    // Asking for the same region twice returns the same pixel data.
    EXPECT_EQ (cache.get (strip, { 0, 0, 8, 4 }, 4, 2, juce::Graphics::highResamplingQuality).getPixelData(), first.getPixelData());
    cache.get (strip, { 0, 4, 8, 4 }, 4, 2, juce::Graphics::highResamplingQuality);
    cache.get (strip, { 0, 8, 8, 4 }, 4, 2, juce::Graphics::highResamplingQuality);
    EXPECT_EQ (cache.size(), 2u);
    // With a capacity of 2, the two newer regions push out the first one, so asking for it again
    // builds fresh pixels.
    EXPECT_NE (cache.get (strip, { 0, 0, 8, 4 }, 4, 2, juce::Graphics::highResamplingQuality).getPixelData(), first.getPixelData());

    // A region outside the strip is never kept.
    EXPECT_TRUE (cache.get (strip, { 0, 14, 8, 4 }, 4, 2, juce::Graphics::highResamplingQuality).isNull());
    EXPECT_EQ (cache.size(), 2u);
}

TEST_F (GainReductionViewTest, UnitColourPropertyReadsEveryType)
{
    struct Case { juce::var value; bool expected; };
    // True, a nonzero int, "1" and "true" read as on. "TRUE", "0" and the double 1.0 read as off,
    // and so does a missing property.
    const Case cases[] { { true, true }, { false, false }, { 2, true }, { 0, false }, { "1", true },
                         { "true", true }, { "TRUE", false }, { "0", false }, { 1.0, false } };

    for (const auto& c : cases)
    {
        juce::ValueTree state ("lumoraAPVTS");
        state.setProperty ("unitBaseAltActive", c.value, nullptr);
        EXPECT_EQ (readUnitBaseAltActiveFromState (state), c.expected) << c.value.toString();
    }

    EXPECT_FALSE (readUnitBaseAltActiveFromState (juce::ValueTree ("lumoraAPVTS")));
}
