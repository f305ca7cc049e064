/*
 * Tests the editor's main panel at several UI scales. It checks the layout rectangles, how the
 * editor places its children, the scaled-image cache, loudness text, rounded meter bars, and the
 * refresh tick that decides what to repaint and when to wait for a renderer frame. The fixture
 * builds one processor per suite, and every fixture test shares it. Editors are opened through
 * openEditorAt, which writes uiScale on that processor before building the editor. Meter peaks,
 * flags and scale set by one test therefore stay behind for the next, so the repaint tests call
 * resetMeterPeaks before they count repaints.
 */
#include "TestEnvironment.h"
#include "ProcessorTestHelpers.h"
#include "editor/CorvaneAudioProcessorEditor.h"
#include "editor/MainPanelLayout.h"
#include "controls/ScaledImageCache.h"
#include "controls/ScaledImages.h"
#include "controls/UiScale.h"
#include "editor/EmbeddedArt.h"
#include "EmbeddedAssets.h"

namespace
{
    using Rect = juce::Rectangle<int>;

    // Each call allocates a new pixel buffer, so two images filled alike still have different
    // pixel data. The cache tests rely on this to get equal pixels under different keys.
    juce::Image filled (int w, int h, juce::Colour colour)
    {
        // A software image lets getPixelAt read the pixels directly. The true argument clears the
        // buffer before it is filled.
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), colour);
        return image;
    }
}

/** One processor for the whole suite: creating the first decodes the shared art. */
class MainPanelTest : public MessageLoopTest
{
protected:
    // Runs once before the suite. The hand-worked layout and paint figures below assume the unit
    // image set chosen here with false.
    static void SetUpTestSuite()
    {
        processor = new CorvaneAudioProcessor();
        processor->setUnitImageSet (false);
    }

    // Runs after the suite's last test, when every editor made from this processor has already
    // gone out of scope.
    static void TearDownTestSuite() { delete processor; processor = nullptr; }

    // extraHeight is added to the window height that UiScale gives for the scale. This lets a test
    // grow the panel without changing the scale.
    static MainPanelLayout layoutAt (float scale, int extraHeight = 0)
    {
        const auto size = UiScale::windowBounds (scale);
        return MainPanelLayout::compute (scale, size.getWidth(), size.getHeight() + extraHeight,
                                         { processor->guiImages, processor->unitBase, processor->unitBaseAlt });
    }

    // uiScale is written on the shared processor before construction, so the editor opens at that
    // scale. The value stays set for whatever test runs next.
    static std::unique_ptr<CorvaneAudioProcessorEditor> openEditorAt (float scale)
    {
        processor->uiScale = scale;
        return std::make_unique<CorvaneAudioProcessorEditor> (*processor, processor->apvts);
    }

    // An inline static needs no definition outside the class. It is null outside the suite's
    // lifetime.
    static inline CorvaneAudioProcessor* processor = nullptr;
};

TEST_F (MainPanelTest, LayoutAtThreeScales)
{
    struct Case
    {
        float scale;
        Rect input, modeSelector;
        juce::Point<int> knobSize;
        int footerHeight;
    };

    const Case cases[] {
        { 0.6f, { 17, 80, 59, 253 },  { 0, 153, 486, 41 },   { 68, 71 },   11 },
        { 1.0f, { 29, 134, 98, 423 }, { 0, 254, 810, 68 },   { 113, 118 }, 18 },
        { 2.0f, { 58, 268, 196, 845 }, { 0, 509, 1620, 136 }, { 225, 236 }, 37 },
    };

    for (const auto& c : cases)
    {
        const auto l = layoutAt (c.scale);
        EXPECT_EQ (l.inputControl, c.input) << c.scale;
        EXPECT_EQ (l.modeSelector, c.modeSelector) << c.scale;
        EXPECT_EQ (l.balanceKnob.getWidth(), c.knobSize.x) << c.scale;
        EXPECT_EQ (l.balanceKnob.getHeight(), c.knobSize.y) << c.scale;
        EXPECT_EQ (l.stereoLinkControl.getHeight(), c.footerHeight) << c.scale;
        // The footer control sits flush with the window's bottom edge at every scale.
        EXPECT_EQ (l.stereoLinkControl.getBottom(), UiScale::windowBounds (c.scale).getHeight()) << c.scale;
    }

    // At 1.0 every placed child, against figures worked out by hand.
    const auto l = layoutAt (1.0f);
    // Each pair holds the computed rectangle and the one expected for it. The index in the failure
    // message names the row, since the rectangles carry no names.
    const std::pair<Rect, Rect> atOne[] {
        { l.outputControl, { 683, 134, 98, 423 } },
        { l.gainReductionLights, { 116, 191, 331, 96 } },
        { l.gainReductionDisplay, { 556, 180, 116, 106 } },
        { l.loudnessResetButton, { 185, 25, 440, 125 } },
        { l.softSatKnob, { 252, 410, 124, 118 } },
        { l.weightKnob, { 442, 410, 113, 118 } },
        { l.widthKnob, { 548, 343, 113, 118 } },
        { l.updateStatusLabel, { 82, 3, 225, 18 } },
        { l.suggestAStartCaption, { 541, 4, 82, 18 } },
        { l.hotSpots[MainPanelLayout::abSwitch], { 492, 4, 34, 18 } },
        { l.uiScaleChooser, { 633, 3, 98, 18 } },
        { l.stereoLinkControl, { 23, 652, 116, 18 } },
        { l.truePeakAwareToggle, { 142, 652, 122, 18 } },
        { l.matchGainToggle, { 282, 632, 122, 38 } },
        { l.ditherChooser, { 635, 652, 122, 14 } },
        { l.oversamplingChooser, { 533, 652, 57, 14 } },
        { l.oneToOneToggle, { 420, 632, 73, 38 } },
        { l.unitBaseArea, { 115, 167, 580, 379 } },
        { l.hotSpots[MainPanelLayout::inputMeters], { 2, 167, 20, 379 } },
        { l.tooltipPanel, { 541, 563, 258, 60 } },
    };

    for (size_t i = 0; i < std::size (atOne); ++i)
        EXPECT_EQ (atOne[i].first, atOne[i].second) << "row " << i;

    // The icon-row hot spots touch each other from the first icon to the last.
    using H = MainPanelLayout;
    // The chain runs tooltips, bypass, settings menu, preset menu icon, each spot's right edge
    // being the next one's left. The last spot ends 3 px past the preset menu button.
    EXPECT_EQ (l.hotSpots[H::tooltips].getRight(), l.hotSpots[H::bypass].getX());
    EXPECT_EQ (l.hotSpots[H::bypass].getRight(), l.hotSpots[H::settingsMenu].getX());
    EXPECT_EQ (l.hotSpots[H::settingsMenu].getRight(), l.hotSpots[H::presetMenuIcon].getX());
    EXPECT_EQ (l.hotSpots[H::presetMenuIcon].getRight(), l.presetMenuButton.getRight() + 3);
}

// With one piece of art missing, its button takes the size of a sibling that still has art. With
// all three missing, each falls to a fixed 40 by 40 at scale 2.0.
TEST_F (MainPanelTest, LayoutFallsBackToFixedSizesForMissingArtAndFollowsATallerPanel)
{
    GuiImages art = processor->guiImages;
    art.SoftSaturationTypeCEngaged4xSizeV1_png = {};
    auto l = MainPanelLayout::compute (1.0f, 810, 670, { art, processor->unitBase, {} });
    EXPECT_EQ (l.softSatTypeCButton.getWidth(), l.softSatTypeAButton.getWidth());
    EXPECT_EQ (l.softSatTypeCButton.getHeight(), l.softSatTypeAButton.getHeight());

    art.SoftSaturationTypeAEngaged4xSizeV1_png = {};
    art.SoftSaturationTypeBEngaged4xSizeV1_png = {};
    l = MainPanelLayout::compute (2.0f, 1620, 1340, { art, processor->unitBase, {} });

    // width * 100 + height folds both sides into one number, so each button needs a single check;
    // 4040 means 40 wide and 40 high.
    for (auto r : { l.softSatTypeAButton, l.softSatTypeBButton, l.softSatTypeCButton })
        EXPECT_EQ (r.getWidth() * 100 + r.getHeight(), 40 * 100 + 40);

    // The window at 1.0 is 670 high, so 30 extra pixels put the new bottom at 700. Footer, version
    // button and dither hot spot all follow it.
    const auto taller = layoutAt (1.0f, 30);
    EXPECT_EQ (taller.stereoLinkControl.getBottom(), 700);
    EXPECT_EQ (taller.versionButton.getBottom(), 700);
    // The hot spot stretches to the taller panel's edge even though the chooser inside it does
    // not.
    EXPECT_EQ (taller.hotSpots[MainPanelLayout::dither].getBottom(), 700);
    EXPECT_EQ (taller.ditherChooser.getHeight(), 14) << "the chooser itself keeps its height";
}

// 0.6 times the 810 by 670 window gives the panel's 486 by 402.
TEST_F (MainPanelTest, ThePanelPlacesItsChildrenFromTheLayout)
{
    auto editor = openEditorAt (0.6f);
    auto& panel = editor->getPanel();
    const auto& l = panel.getLayout();

    EXPECT_EQ (panel.getBounds(), Rect (486, 402));
    EXPECT_EQ (l.inputControl, Rect (17, 80, 59, 253));

    // Labels are picked out by their text, since they are not exposed by name. The "UI Scale:"
    // caption stays hidden at this scale.
    for (auto* child : panel.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == "Presets")
            EXPECT_EQ (label->getBounds(), l.presetsCaption);
        if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText() == "UI Scale:")
            EXPECT_FALSE (label->isVisible());
    }
}

//==============================================================================
TEST (ScaledImageCacheTest, KeysOnPixelDataSizeQualityAndClearing)
{
    ScaledImageCache cache;
    const auto image = filled (40, 20, juce::Colours::red);
    const auto high = juce::Graphics::highResamplingQuality;

    // A 40 by 20 source scaled to 10 by 5 with high quality and no clearing. This is the first key
    // in the cache.
    const auto first = cache.get (image, 10, 5, high, false);
    ASSERT_TRUE (first.isValid());
    EXPECT_EQ (first.getBounds(), Rect (10, 5));

    // Copying a juce::Image shares its pixel data, so the copy hits the entry made for the
    // original.
    const auto sameHandle = image;
    EXPECT_EQ (cache.get (sameHandle, 10, 5, high, false).getPixelData(), first.getPixelData()) << "same pixel data";
    EXPECT_EQ (cache.size(), 1u);

    cache.get (image, 10, 5, high, true);
    cache.get (image, 10, 5, juce::Graphics::mediumResamplingQuality, false);
    // A freshly filled image has the same colours but new pixel data, so it counts as a separate
    // key.
    cache.get (filled (40, 20, juce::Colours::red), 10, 5, high, false);
    EXPECT_EQ (cache.size(), 4u) << "clearing, quality and other pixel data with equal pixels are other keys";

    EXPECT_TRUE (cache.get (image, 10, 5, high, false).isValid());
    // A zero target width fails to rescale and returns a null image, and the count stays at 4.
    EXPECT_TRUE (cache.get (image, 0, 5, high, false).isNull()) << "a rescale that fails is not cached";
    EXPECT_EQ (cache.size(), 4u);

    // Dropping the renderer copies leaves the entries themselves in place.
    cache.invalidateRendererCopies();
    EXPECT_EQ (cache.size(), 4u);
}

TEST (ScaledImageCacheTest, DropsTheOldestOfThirtyThreeEntries)
{
    ScaledImageCache cache;
    std::vector<juce::Image> sources, scaled;

    // 33 distinct sources scaled to 4 by 4, one more than the cache keeps, push out exactly one
    // entry.
    for (int i = 0; i < 33; ++i)
    {
        sources.push_back (filled (8, 8, juce::Colours::blue));
        scaled.push_back (cache.get (sources.back(), 4, 4, juce::Graphics::highResamplingQuality, false));
    }

    EXPECT_EQ (cache.size(), 32u);
    EXPECT_EQ (cache.get (sources[32], 4, 4, juce::Graphics::highResamplingQuality, false).getPixelData(), scaled[32].getPixelData());
    // Source 1 is checked before source 0 is rebuilt. Rebuilding adds a 33rd key again and pushes
    // another entry out.
    EXPECT_EQ (cache.get (sources[1], 4, 4, juce::Graphics::highResamplingQuality, false).getPixelData(), scaled[1].getPixelData());
    EXPECT_NE (cache.get (sources[0], 4, 4, juce::Graphics::highResamplingQuality, false).getPixelData(), scaled[0].getPixelData())
        << "the first one drawn was dropped and is built anew";
    EXPECT_EQ (cache.size(), 32u);
}

TEST (ScaledImageCacheTest, TellsOfEachRescaleButNotOfAHitOrAFailure)
{
    std::vector<const juce::ImagePixelData*> rescaled;
    // maxEntries keeps the usual limit while a callback records the source of each rescale.
    ScaledImageCache cache (ScaledImageCache::maxEntries, [&] (const juce::Image& source) { rescaled.push_back (source.getPixelData()); });
    const auto strip = filled (8, 16, juce::Colours::red);
    const auto high = juce::Graphics::highResamplingQuality;

    cache.get (strip, { 0, 0, 8, 8 }, 4, 4, high);
    cache.get (strip, { 0, 0, 8, 8 }, 4, 4, high);
    cache.get (strip, { 0, 8, 8, 8 }, 4, 4, high);
    // A region starting at row 12 of a 16-row strip reaches row 20, past the end. It fails, is not
    // reported and is not cached.
    cache.get (strip, { 0, 12, 8, 8 }, 4, 4, high);

    EXPECT_EQ (rescaled, (std::vector<const juce::ImagePixelData*> { strip.getPixelData(), strip.getPixelData() }))
        << "two regions rescaled; the repeat and the region outside the strip are not";
    EXPECT_EQ (cache.size(), 2u);
}

TEST (ScaledImageCacheTest, FaintPixelsBecomeFullyTransparent)
{
    // Alpha 5 is cleared to 0 while alpha 6 survives, so the cut lies between them; alpha 0 stays
    // 0.
    for (auto [alpha, expected] : { std::pair { 5, 0 }, std::pair { 6, 6 }, std::pair { 0, 0 } })
    {
        const auto scaled = ScaledImageCache::withFaintPixelsCleared (filled (4, 4, juce::Colours::white.withAlpha ((juce::uint8) alpha)));
        const auto pixel = scaled.getPixelAt (1, 1);
        EXPECT_EQ (pixel.getAlpha(), expected) << alpha;

        if (expected == 0)
            EXPECT_EQ (pixel.getARGB(), 0u) << "premultiplied: no light left behind";
    }

    const auto source = filled (4, 4, juce::Colours::white);
    // A 5-wide region on a 4-wide source falls outside it and gives a null image. A valid region
    // comes back at exactly the requested size.
    EXPECT_TRUE (rescaleImageRegion (source, { 0, 0, 5, 4 }, 2, 2, juce::Graphics::highResamplingQuality).isNull());
    EXPECT_EQ (rescaleImageRegion (source, source.getBounds(), 3, 2, juce::Graphics::highResamplingQuality).getBounds(), Rect (3, 2));
}

TEST_F (MainPanelTest, OnlyOpenGLDrawingGoesThroughTheCache)
{
    auto editor = openEditorAt (1.0f);
    auto& panel = editor->getPanel();
    juce::Image target (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (target);
    const auto art = filled (80, 40, juce::Colours::green);

    // Without OpenGL the image is drawn directly and nothing is cached, yet the green still lands
    // in the target.
    panel.setOpenGLActive (false);
    panel.drawImageHighQuality (g, art, 0, 0, 20, 10, juce::Graphics::highResamplingQuality, true);
    EXPECT_EQ (panel.getScaledImageCache().size(), 0u);
    EXPECT_EQ (target.getPixelAt (5, 5), juce::Colours::green);

    panel.setOpenGLActive (true);
    panel.drawImageHighQuality (g, art, 0, 20, 20, 10, juce::Graphics::highResamplingQuality, true);
    panel.drawImageHighQuality (g, art, 0, 20, 20, 10, juce::Graphics::highResamplingQuality, true);
    // Two identical high-quality draws share one entry. The low-quality draw adds none, which
    // leaves the count at 1.
    panel.drawImageHighQuality (g, art, 0, 40, 20, 10, juce::Graphics::lowResamplingQuality, true);
    EXPECT_EQ (panel.getScaledImageCache().size(), 1u);
    EXPECT_EQ (target.getPixelAt (5, 25), juce::Colours::green);

    // invalidateImageCaches keeps the entries, while scaleChanged empties the cache, even at an
    // unchanged scale of 1.0.
    panel.invalidateImageCaches();
    EXPECT_EQ (panel.getScaledImageCache().size(), 1u);

    panel.scaleChanged (1.0f);
    EXPECT_EQ (panel.getScaledImageCache().size(), 0u);
}

TEST_F (MainPanelTest, ALargeOriginalLetsGoOfItsPixelsOnceRescaledForOpenGL)
{
    auto editor = openEditorAt (1.0f);
    auto& panel = editor->getPanel();
    juce::Image target (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (target);
    // The large embedded unit-base art, decoded through EmbeddedArt so decodedRows can report how
    // much of it remains decoded.
    const auto art = EmbeddedArt::load (EmbeddedAssets::unitBaseCropped4xSizeV4_png, EmbeddedAssets::unitBaseCropped4xSizeV4_pngSize);

    panel.setOpenGLActive (true);
    panel.drawImageHighQuality (g, art, 0, 0, 50, 40, juce::Graphics::highResamplingQuality, false);
    EXPECT_EQ (panel.getScaledImageCache().size(), 1u);
    EXPECT_EQ (EmbeddedArt::decodedRows (art), 0) << "only its rescaled copy is drawn";
}

//==============================================================================
TEST (MainPanelPaintTest, LoudnessReadouts)
{
    // Values are shown to one decimal. -0.04 shows as "0.0" without a minus sign. 0.0 and values
    // at or below the floor show "-". The -14.25 and -14.35 pair pins down which way values on or
    // near a half round.
    const std::pair<float, const char*> cases[] {
        { -14.25f, "-14.2" }, { -14.35f, "-14.4" }, { -0.04f, "0.0" }, { -9.0f, "-9.0" }, { 1.26f, "1.3" },
        { 0.0f, "-" }, { -300.0f, "-" }, { -400.0f, "-" },
    };

    for (auto [value, text] : cases)
        EXPECT_EQ (MainComponentLumora::formatLoudness (value, -300.0f), text) << value;

    // The second argument is the floor: at -100 a reading of exactly -100 already shows "-".
    EXPECT_EQ (MainComponentLumora::formatLoudness (-100.0f, -100.0f), "-") << "true peak floor";
}

// fillRoundedBar must give the same pixels as fillRoundedRectangle, including the gradient. The
// cases cover fractional tops, a fractional side, sub-pixel heights and a bar filling the image.
TEST (MainPanelPaintTest, RoundedBarsMatchTheirPathPixelForPixel)
{
    // Bars on whole-pixel sides with tops anywhere, short and tall, with the meters' gradient.
    const juce::Rectangle<float> bars[] { { 2.0f, 10.25f, 9.0f, 300.0f }, { 2.0f, 99.5f, 9.0f, 0.75f }, { 5.0f, 40.9f, 9.0f, 2.6f },
                                          { 3.0f, 0.0f, 18.0f, 310.0f }, { 2.0f, 200.0f, 9.0f, 3.0f }, { 2.5f, 20.3f, 9.0f, 200.0f } };

    for (const auto& bar : bars)
    {
        for (const float corner : { 1.0f, 2.0f, 0.6f })
        {
            auto draw = [&] (bool asBar)
            {
                juce::Image image (juce::Image::ARGB, 24, 320, true, juce::SoftwareImageType());
                juce::Graphics g (image);
                g.setGradientFill ({ juce::Colour (91, 105, 201), bar.getCentreX(), bar.getBottom(),
                                     juce::Colour (140, 155, 235), bar.getCentreX(), bar.getY(), false });
                // The radius is capped at half the height. A 0.75-high bar with corner 1.0
                // therefore gets radius 0.375.
                const auto radius = juce::jmin (bar.getHeight() / 2.0f, corner);
                asBar ? fillRoundedBar (g, bar, radius) : g.fillRoundedRectangle (bar, radius);
                return image;
            };

            // Both images come from the same lambda, so the two fill calls are the only
            // difference.
            const auto expected = draw (false), actual = draw (true);

            for (int y = 0; y < expected.getHeight(); ++y)
                for (int x = 0; x < expected.getWidth(); ++x)
                    ASSERT_EQ (actual.getPixelAt (x, y), expected.getPixelAt (x, y))
                        << bar.toString() << " corner " << corner << " at " << x << ", " << y;
        }
    }
}

TEST_F (MainPanelTest, MetersMoveWithTheAudioAndThePanelPaintsAtEveryScale)
{
    const auto snapshotFolder = juce::SystemStats::getEnvironmentVariable ("VANTREL_SNAPSHOT_DIR", {});

    for (float scale : { 0.6f, 1.0f, 2.0f })
    {
        auto editor = openEditorAt (scale);
        auto& panel = editor->getPanel();
        const auto unit = panel.getUnitBaseBounds();
        const auto s = scale;
        // The probe sits 3 px above the unit's bottom. Its x is two rounded offsets: at scale 1.0,
        // 2 + 4 = 6; at 0.6, 1 + 2 = 3.
        const juce::Point<int> inputBarBottom (juce::roundToInt (1.75f * s) + juce::roundToInt (4.0f * s), unit.getBottom() - 3);

        auto shot = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (shot.getBounds(), panel.getLocalBounds());
        const auto silent = shot.getPixelAt (inputBarBottom.x, inputBarBottom.y);

        // Two channels at -3 dB and -12 dB: each bar fills in proportion, from the bottom.
        processor->meters.inputPeaks.raiseTo (-3.0f, -12.0f);
        processor->meters.outputPeaks.raiseTo (-3.0f, -3.0f);
        // Four ticks 16 ms apart let the shown levels reach the raised peaks exactly, as the next
        // two checks require.
        double now = 1000.0;
        for (int i = 0; i < 4; ++i)
            panel.refreshTick (now += 16.0);

        EXPECT_FLOAT_EQ (panel.getMeterBallistics().getShownLevel (0), -3.0f);
        EXPECT_FLOAT_EQ (panel.getMeterBallistics().getShownLevel (1), -12.0f);

        shot = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
        const auto lit = shot.getPixelAt (inputBarBottom.x, inputBarBottom.y);
        EXPECT_NE (lit, silent) << scale;
        EXPECT_GT (lit.getBlue(), lit.getRed() + 60) << "the meter's blue gradient, at " << scale;

        const auto rightBarX = juce::roundToInt (12.5f * s) + juce::roundToInt (4.0f * s);
        // fullLeft is the unit height times (18.31 - 3) / 18.31. yBetween is half of that above
        // the unit's bottom.
        const auto fullLeft = unit.getHeight() * (18.31f - 3.0f) / 18.31f;
        const auto yBetween = unit.getBottom() - juce::roundToInt (fullLeft * 0.5f);   // left bar lit, right bar (-12 dB: 34 %) not
        EXPECT_GT (shot.getPixelAt (inputBarBottom.x, yBetween).getBlue(), 150) << scale;
        EXPECT_LT (shot.getPixelAt (rightBarX, yBetween).getBlue(), 60) << scale;

        // Snapshots are written only when the environment variable names a folder.
        if (snapshotFolder.isNotEmpty())
        {
            juce::File file (snapshotFolder + "/panel-" + juce::String (scale, 1) + ".png");
            juce::FileOutputStream out (file);
            // A FileOutputStream opened on an existing file starts at its end. Seeking to 0 and
            // truncating overwrites the PNG instead of appending to it.
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (shot, out);
        }
    }
}

//==============================================================================
namespace
{
    /** Stands in for the renderer's cache on the panel: records what the panel asks to repaint. */
    struct RepaintRecorder : juce::CachedComponentImage
    {
        // Every area the panel asked to invalidate since the last clear, in order.
        std::vector<Rect> areas;

        void paint (juce::Graphics&) override {}
        // A whole repaint is recorded as a very large rectangle, so it shows up in areas without
        // matching any layout rectangle.
        bool invalidateAll() override                      { areas.push_back ({ 0, 0, 1 << 20, 1 << 20 }); return false; }
        bool invalidate (const Rect& area) override        { areas.push_back (area); return false; }
        void releaseResources() override {}

        // Matches a rectangle exactly, so a larger or shifted area does not count.
        bool asked (Rect area) const { return std::find (areas.begin(), areas.end(), area) != areas.end(); }
    };
}

TEST_F (MainPanelTest, RefreshRepaintsOnlyTheAreasWhosePictureChanged)
{
    auto editor = openEditorAt (1.0f);
    auto& panel = editor->getPanel();
    // The panel takes ownership of the recorder. Setting nullptr at the end deletes it while the
    // editor still exists.
    auto* recorder = new RepaintRecorder();
    panel.setCachedComponentImage (recorder);
    const auto& layout = panel.getLayout();
    using H = MainPanelLayout;

    double now = 1000.0;
    // Each batch clears the record first, so asked looks only at that batch's ticks.
    auto ticks = [&] (int count)
    {
        recorder->areas.clear();
        for (int i = 0; i < count; ++i)
            panel.refreshTick (now += 16.0);
    };

    processor->resetMeterPeaks();
    // The first 5 ticks let the reset levels settle; the next 20 must request nothing.
    ticks (5);
    ticks (20);
    EXPECT_TRUE (recorder->areas.empty()) << "an idle panel asked for " << recorder->areas.size() << " repaints, first "
                                          << (recorder->areas.empty() ? juce::String() : recorder->areas.front().toString());

    // One input channel comes alive: only the input meters are repainted.
    processor->meters.inputPeaks.raiseTo (-3.0f, -300.0f);
    ticks (4);
    EXPECT_TRUE (recorder->asked (layout.hotSpots[H::inputMeters]));
    EXPECT_FALSE (recorder->asked (layout.hotSpots[H::outputMeters]));
    EXPECT_FALSE (recorder->asked (layout.gainReductionDisplay));
    EXPECT_FALSE (recorder->asked (panel.getLogoBounds().expanded (2)));

    // Held at its level it stays; falling towards a lower one it moves.
    ticks (3);
    EXPECT_TRUE (recorder->areas.empty());
    processor->meters.inputPeaks.raiseTo (-9.0f, -300.0f);
    ticks (4);
    EXPECT_TRUE (recorder->asked (layout.hotSpots[H::inputMeters]));

    // Falling by about a third of a pixel a tick (slow-down lights), the bars are repainted only
    // once they moved a whole pixel.
    processor->slowDownLightsOn = true;
    processor->meters.transportPlaying = true;
    processor->meters.inputPeaks.raiseTo (-15.0f, -300.0f);
    ticks (4);
    // At about a third of a pixel per tick, 12 ticks move roughly 4 pixels. The bounds 2 to 6
    // allow slack either side.
    int inputRepaints = 0;
    for (int i = 0; i < 12; ++i)
    {
        ticks (1);
        inputRepaints += recorder->asked (layout.hotSpots[H::inputMeters]) ? 1 : 0;
    }
    EXPECT_GE (inputRepaints, 2);
    EXPECT_LE (inputRepaints, 6);
    processor->slowDownLightsOn = false;

    // Gain reduction moves both of its views.
    processor->meters.gainReductionPeaks.raiseTo (6.0f, 6.0f);
    ticks (1);
    EXPECT_TRUE (recorder->asked (layout.gainReductionDisplay));
    EXPECT_TRUE (recorder->asked (layout.gainReductionLights));

    panel.setCachedComponentImage (nullptr);
}

TEST_F (MainPanelTest, ARepaintWaitsWhileTheFrameAskedForBeforeIsOnItsWay)
{
    auto editor = openEditorAt (1.0f);
    auto& panel = editor->getPanel();
    auto* recorder = new RepaintRecorder();
    panel.setCachedComponentImage (recorder);
    // The counter starts at 1. false marks a renderer that does not rasterise on the processor.
    std::atomic<int> frames { 1 };
    panel.setFrameCounter (&frames, false);
    const auto display = panel.getLayout().gainReductionDisplay;

    // Each tick moves the gain-reduction display (a reduction swinging through five depths, so no
    // two ticks compared here show the same picture), so each could repaint.
    double now = 1000.0;
    int step = 0;
    // Each call raises the gain reduction to the next of five depths, clears the record and ticks
    // once. It reports whether the display was asked.
    auto tick = [&]
    {
        const float depths[] { 9.0f, 0.5f, 3.0f, 6.0f, 1.5f };
        const auto depth = depths[step++ % 5];
        processor->meters.gainReductionPeaks.raiseTo (depth, depth);
        recorder->areas.clear();
        panel.refreshTick (now += 16.0);
        return recorder->asked (display);
    };

    processor->resetMeterPeaks();
    EXPECT_TRUE (tick());

    // The counter has not moved since the first request, so the panel waits.
    EXPECT_FALSE (tick()) << "asked again while the frame asked for was on its way";
    EXPECT_FALSE (tick());
    ++frames;
    EXPECT_TRUE (tick()) << "asked once the frame came";

    // A renderer that delivers nothing (a hidden window) is asked again after 50 ms.
    EXPECT_FALSE (tick());
    EXPECT_FALSE (tick());
    EXPECT_FALSE (tick());
    EXPECT_TRUE (tick()) << "64 ms after the last request";

    // A renderer that rasterises on the processor is asked on every second tick, though each frame
    // comes at once.
    panel.setFrameCounter (&frames, true);
    int asked = 0;
    // The counter advances after every tick, so each frame arrives at once. Still only 4 of the 8
    // ticks ask.
    for (int i = 0; i < 8; ++i, ++frames)
        asked += tick() ? 1 : 0;
    EXPECT_EQ (asked, 4);

    // Without a frame counter (software rendering) every tick asks.
    panel.setFrameCounter (nullptr, false);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (tick()) << i;

    panel.setCachedComponentImage (nullptr);
}
