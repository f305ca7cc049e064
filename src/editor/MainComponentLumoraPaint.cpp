/*
 * Draws the main panel. paint first applies any pending unit-colour switch, then draws the cached
 * static art, then the live parts on top of it: the release value, logo, icon, version text,
 * loudness, drive level, meters and gain arrows. The static art is composed once into staticArt by
 * paintStaticArt and built again whenever its pixel size stops matching. Clearing staticArt, as
 * applyUnitImages does, forces a rebuild. Images go through drawImageHighQuality, which under
 * OpenGL draws pre-scaled copies from scaledImageCache; invalidateImageCaches drops those copies
 * and tells users of staticArt that its pixels changed.
 */
#include "MainComponentLumora.h"
#include "controls/ScaledImages.h"
#include "controls/UiFonts.h"
#include "processor/CorvaneAudioProcessor.h"

namespace
{
    // Short names for the two resampling qualities the panel art uses.
    constexpr auto high = juce::Graphics::highResamplingQuality;
    constexpr auto medium = juce::Graphics::mediumResamplingQuality;
}

void MainComponentLumora::makeTextStylesAndPanelArt()
{
    // Each typeface is made once, by resource name, and kept in textStyles for every text drawn on
    // the panel.
    textStyles.captionFace = UiFonts::makeTypeface ("RethinkSansExtraBold_ttf");
    textStyles.panelFace = UiFonts::makeTypeface ("InterTightRegular_ttf");
    textStyles.digitFace = UiFonts::makeTypeface ("AlteHaasGroteskBold_ttf");
    textStyles.presetFace = UiFonts::makeTypeface ("RethinkSansBold_ttf");
    textStyles.regularFace = UiFonts::makeTypeface ("RethinkSansRegular_ttf");
    textStyles.authorFace = UiFonts::makeTypeface ("InterTightLightItalic_ttf");

    const auto& art = processor.guiImages;
    // The unit base images come from the processor; applyUnitImages later refreshes them for the
    // chosen colour.
    panelImages = { art.backgroundBlur4xSizeV10_png, processor.unitBase, processor.unitBaseAlt,
                    art.limiterTextBoxImage4xSizeV1_png, art.releaseTextBoxImage4xSizeV1_png,
                    art.releaseLeftArrow4xSizeV1_png, art.releaseRightArrow4xSizeV1_png, art.modeTextBox4xSizeV1_png,
                    art.GainReductionNumberGuidesTextBoxImageV2_png, art.GainReductionNumberGuidesTextBoxImageAltV1_png,
                    art.logoEngaged4xSizeV4_png, art.logoDisengaged4xSizeV4_png, art.logoEngagedAlt4xSizeV3_png,
                    art.logoDisengagedAlt4xSizeV3_png, art.OrvikLumoraSubmarkButton4xSizeV2_png,
                    art.inputArrow4xSizeV1_png, art.outputArrow4xSizeV1_png, art.suggestAStartIcon4xSizeV1_png };
    settingsButton.icon = art.settingsIconDoubleSized_png;
    // The preset arrows reuse the release arrow art.
    presetPreviousButton.image = art.releaseLeftArrow4xSizeV1_png;
    presetNextButton.image = art.releaseRightArrow4xSizeV1_png;
}

//==============================================================================
void MainComponentLumora::paint (juce::Graphics& g)
{
    // Must come first: it may switch unitBaseAltActive and clear staticArt, so the whole frame
    // below draws in the new colour.
    applyPendingUnitColour (g);
    const auto s = getScale();
    const auto R = [s] (float v) { return juce::roundToInt (v * s); };

    drawStaticArt (g);

    // Release value, from the parameter the release control is bound to (one decimal).
    if (const auto release = getReleaseLayout(); g.clipRegionIntersects (release.valueBox))
    {
        g.setColour (juce::Colours::black);
        // The black fill covers the previous digits before the new value is drawn; the value is
        // read from the parameter, not the slider.
        g.fillRect (release.valueBox);
        g.setColour (juce::Colours::white);
        g.setFont (UiFonts::makeFont (textStyles.digitFace, 15.35f * s));
        g.drawText (juce::String (getParameterValue (ParameterIDs::release), 1), release.valueBox, juce::Justification::centredTop, false);
    }

    // Logo: the disengaged art while the whole unit is bypassed.
    {
        const bool alt = unitBaseAltActive;
        // The alternative art is used only when it loaded; otherwise the normal logo is drawn in
        // the alternative colour too.
        const auto& engaged = alt && panelImages.logoEngagedAlt.isValid() ? panelImages.logoEngagedAlt : panelImages.logoEngaged;
        const auto& disengaged = alt && panelImages.logoDisengagedAlt.isValid() ? panelImages.logoDisengagedAlt : panelImages.logoDisengaged;
        const auto& logo = isGlobalBypassOn() ? disengaged : engaged;
        const auto size = MainPanelLayout::naturalSize (logo, s);
        drawImageHighQuality (g, logo, R (340.25f), R (321.0f), size.getWidth(), size.getHeight(), high, true);
    }

    // Set here, not only with the icon: the gain arrows below are drawn at this quality too.
    g.setImageResamplingQuality (high);

    if (const auto& icon = panelImages.suggestAStartIcon; icon.isValid())
        g.drawImage (icon, { 529.0f * s, 5.5f * s, (float) icon.getWidth() * 0.25f * s, (float) icon.getHeight() * 0.25f * s },
                     juce::RectanglePlacement::stretchToFit);

    if (const juce::Rectangle<int> versionArea (R (7.75f), R (4.5f), R (75.0f), R (14.5f)); g.clipRegionIntersects (versionArea))
    {
        g.setColour (juce::Colour (230, 230, 230));
        g.setFont (UiFonts::makeFont (textStyles.captionFace, 11.8f * s, 0.02f));
        g.drawText ("Version " + processor.versionText, versionArea, juce::Justification::topLeft, false);
    }

    paintLoudness (g, s);

    if (! hideDriveLevel)
        paintDriveLevel (g, s);

    paintLevelMeters (g, s);
    paintGainArrows (g, s);
}

void MainComponentLumora::drawStaticArt (juce::Graphics& g)
{
    // The art that changes only with the scale, the unit colour or the renderer is composed once into
    // an image of the target's pixel size: a repaint of a moving area then draws one image, not a dozen.
    const auto pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The image is sized in physical pixels: an 800 × 700 component at a pixel scale of 2 needs
    // 1600 × 1400, plus the spare row and column.
    const auto width = juce::roundToInt ((float) getWidth() * pixelScale);
    const auto height = juce::roundToInt ((float) getHeight() * pixelScale);

    // A component with no area gets no static art and no fill.
    if (width <= 0 || height <= 0)
        return;

    // One spare column and row repeat the last ones: OpenGL's filtering of the fill below reads a
    // pixel beyond the right and bottom edges.
    if (staticArt.getWidth() != width + 1 || staticArt.getHeight() != height + 1)
    {
        // A software image, so its pixels can be rewritten through BitmapData below.
        staticArt = juce::Image (juce::Image::ARGB, width + 1, height + 1, false, juce::SoftwareImageType());
        {
            juce::Graphics layer (staticArt);
            // Maps component coordinates onto image pixels, so paintStaticArt draws at full
            // physical resolution.
            layer.addTransform (juce::AffineTransform::scale ((float) width / (float) getWidth(), (float) height / (float) getHeight()));
            paintStaticArt (layer);
        }

        juce::Image::BitmapData pixels (staticArt, juce::Image::BitmapData::readWrite);

        // Copies column width - 1 into the spare column for each row.
        for (int y = 0; y < height; ++y)
            pixels.setPixelColour (width, y, pixels.getPixelColour (width - 1, y));

        // Copies row height - 1 into the spare row, including the new corner pixel.
        for (int x = 0; x <= width; ++x)
            pixels.setPixelColour (x, height, pixels.getPixelColour (x, height - 1));
    }

    // As an image fill of a rectangle, OpenGL draws one quad per clip rectangle (drawImage would
    // send one per pixel row).
    const juce::Graphics::ScopedSaveState saved (g);
    // The inverse scale maps the image back onto component coordinates, so the spare column and
    // row fall just past the right and bottom edges.
    g.setFillType (juce::FillType (staticArt, juce::AffineTransform::scale ((float) getWidth() / (float) width,
                                                                           (float) getHeight() / (float) height)));
    // Covers the whole component, but the clip limits the work to the area being repainted.
    g.fillRect (getLocalBounds());
}

void MainComponentLumora::paintStaticArt (juce::Graphics& g)
{
    const auto s = getScale();
    const auto R = [s] (float v) { return juce::roundToInt (v * s); };

    // Draws an image at its natural size for scale s, with its top-left corner at the given point.
    auto drawNatural = [&] (const juce::Image& image, int x, int y, juce::Graphics::ResamplingQuality quality, bool clearFaint)
    {
        const auto size = MainPanelLayout::naturalSize (image, s);
        drawImageHighQuality (g, image, x, y, size.getWidth(), size.getHeight(), quality, clearFaint);
    };

    // The image was created without clearing, so this gives every pixel a defined value before the
    // art is drawn.
    g.fillAll (juce::Colours::black);

    // Background, unit base and the caption boxes.
    const auto unit = getUnitBaseBounds();
    drawImageHighQuality (g, panelImages.background, 0, 0, getWidth(), getHeight(), high, false);
    {
        // The alternative base is used only when it loaded.
        const auto& base = unitBaseAltActive && panelImages.unitBaseAlt.isValid() ? panelImages.unitBaseAlt : panelImages.unitBase;
        drawImageHighQuality (g, base, unit.getX(), unit.getY(), unit.getWidth(), unit.getHeight(), high, false);
    }

    // The knob shadows are drawn only in the alternative colour.
    if (unitBaseAltActive)
        drawNatural (processor.knobShadowsAlt, R (170.75f), R (357.25f), high, false);

    drawNatural (panelImages.limiterTextBox, R (146.0f), R (196.75f), high, true);
    drawNatural (panelImages.releaseTextBox, R (294.25f), R (196.75f), high, true);

    // The release arrows (the value between them is drawn live), and the same arrows beside the
    // soft-saturation type buttons.
    const auto release = getReleaseLayout();

    // Stretches an image into a given rectangle, here the release layout's arrow areas.
    auto drawInto = [&] (const juce::Image& image, juce::Rectangle<int> area)
    {
        drawImageHighQuality (g, image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), high, true);
    };

    drawInto (panelImages.releaseLeftArrow, release.leftArrow);
    drawInto (panelImages.releaseRightArrow, release.rightArrow);
    // The soft-saturation arrows sit at fixed design positions.
    drawNatural (panelImages.releaseLeftArrow, R (270.25f), R (522.0f), high, true);
    drawNatural (panelImages.releaseRightArrow, R (355.0f), R (522.0f), high, true);

    drawNatural (panelImages.modeTextBox, R (148.5f), R (268.0f), high, true);

    // The gain-reduction scale, centred between the two rows of lights.
    {
        const auto& guides = unitBaseAltActive && panelImages.gainReductionGuidesAlt.isValid() ? panelImages.gainReductionGuidesAlt
                                                                                             : panelImages.gainReductionGuides;
        const auto natural = MainPanelLayout::naturalSize (guides, s);
        // Both sizes are kept at least 1 so drawImageHighQuality does not skip the scale; the
        // width also gets R (2.0f) extra.
        const auto h = juce::jmax (1, natural.getHeight());
        const auto w = juce::jmax (1, natural.getWidth() + R (2.0f));
        const auto lightsTop = (float) (layout.gainReductionLights.getY() + R (32.0f)) + 6.0f * s;
        // Centres the image between the two rows of lights, then adds 0.5 * s. At s = 2 with
        // lights at y = 600, lightsTop is 676 and the second row is at 717, so the midpoint is
        // 696.5. An image 31 px tall then starts at 696.5 - 15.5 + 1 = 682.
        const auto y = juce::roundToInt (0.5f * s + (lightsTop + (lightsTop + (float) R (20.5f))) / 2.0f - (float) h / 2.0f);
        drawImageHighQuality (g, guides, R (135.25f) + R (2.0f), y, w, h, medium, true);
    }

    drawNatural (panelImages.submarkButton, R (770.5f), R (653.75f), high, true);

    g.setColour (trackColour);

    // The empty meter tracks are drawn here, so paintLevelMeters draws only the fills.
    for (const auto& track : getMeterTracks())
        g.fillRoundedRectangle (track, s);
}

//==============================================================================
void MainComponentLumora::drawImageHighQuality (juce::Graphics& g, const juce::Image& image, int x, int y,
                                                int width, int height, juce::Graphics::ResamplingQuality quality,
                                                bool clearFaintPixels)
{
    // Nothing is drawn for an empty target or an empty image.
    if (width <= 0 || height <= 0 || image.isNull() || image.getWidth() < 1 || image.getHeight() < 1)
        return;

    auto drawDirectly = [&]
    {
        g.setImageResamplingQuality (quality);
        g.drawImage (image, x, y, width, height, 0, 0, image.getWidth(), image.getHeight());
    };

    // Without OpenGL, or at low quality, the renderer scales the image itself.
    if (! openGLActive || quality == juce::Graphics::lowResamplingQuality)
        return drawDirectly();

    // A child's peer is its top-level window's, so this is the scale of the window the panel is in.
    const auto physicalScale = getPhysicalPixelScale (*this);
    // The pre-scaled copy is made at physical pixel size: 100 logical px at scale 2 gives 200 px,
    // and never less than 1.
    const auto targetWidth = juce::jmax (1, juce::roundToInt ((float) width * physicalScale));
    const auto targetHeight = juce::jmax (1, juce::roundToInt ((float) height * physicalScale));

    // The copy is drawn into the same logical rectangle; when no copy is available, the source is
    // drawn directly instead.
    if (auto scaled = getCachedScaledImage (image, targetWidth, targetHeight, quality, clearFaintPixels); scaled.isValid())
        g.drawImage (scaled, x, y, width, height, 0, 0, scaled.getWidth(), scaled.getHeight());
    else
        drawDirectly();
}

juce::Image MainComponentLumora::getCachedScaledImage (const juce::Image& source, int targetWidth, int targetHeight,
                                                       juce::Graphics::ResamplingQuality quality, bool clearFaintPixels)
{
    return scaledImageCache.get (source, targetWidth, targetHeight, quality, clearFaintPixels);
}

void MainComponentLumora::invalidateImageCaches()
{
    // Drops the renderer's copies of the cached images so they are made again.
    scaledImageCache.invalidateRendererCopies();

    if (auto* pixels = staticArt.getPixelData())
        pixels->sendDataChangeMessage();

    gainReductionDisplay.invalidateImageCaches();

    for (auto* knob : getKnobs())
        knob->invalidateImageCaches();

    repaint();
}
