#include "MainComponentLumora.h"
#include "CorvaneAudioProcessorEditor.h"
#include "controls/UiFonts.h"
#include "processor/CorvaneAudioProcessor.h"

namespace
{
    constexpr auto high = juce::Graphics::highResamplingQuality;
    constexpr auto medium = juce::Graphics::mediumResamplingQuality;

    const juce::Colour trackColour (24, 24, 24);
}

void fillRoundedBar (juce::Graphics& g, juce::Rectangle<float> bar, float radius)
{
    const auto x = (int) bar.getX(), right = (int) bar.getRight();
    const auto bodyTop = (int) std::ceil (bar.getY() + radius);
    const auto bodyBottom = (int) std::floor (bar.getBottom() - radius);

    if ((float) x != bar.getX() || (float) right != bar.getRight() || bodyBottom - bodyTop < 2)
        return g.fillRoundedRectangle (bar, radius);

    // The path itself draws the ends, so their edges come out exactly as before.
    const auto body = juce::Rectangle<int>::leftTopRightBottom (x, bodyTop, right, bodyBottom);
    {
        const juce::Graphics::ScopedSaveState saved (g);
        g.excludeClipRegion (body);
        g.fillRoundedRectangle (bar, radius);
    }

    g.fillRect (body);
}

juce::Rectangle<int> MainComponentLumora::getUnitBaseBounds() const
{
    return MainPanelLayout::getUnitBaseBounds (getScale(), panelImages.unitBase, panelImages.unitBaseAlt);
}

MainPanelLayout::ReleaseLayout MainComponentLumora::getReleaseLayout() const
{
    return MainPanelLayout::getReleaseLayout (getScale(), processor.guiImages);
}

juce::Rectangle<int> MainComponentLumora::getLogoBounds() const
{
    return MainPanelLayout::getLogoBounds (getScale(), processor.guiImages);
}

juce::String MainComponentLumora::formatLoudness (float value, float noValueAtOrBelow)
{
    if (value <= noValueAtOrBelow || value == 0.0f)
        return "-";

    return juce::String ((float) juce::roundToInt (value * 10.0f) / 10.0f, 1);
}

void MainComponentLumora::applyPendingUnitColour (juce::Graphics& g)
{
    const auto wanted = isUnitBaseAltActive();

    if (wanted == unitBaseAltActive)
    {
        unitSwitchDeferrals = 0;
        return;
    }

    // Switch only on a paint that redraws (nearly) the whole panel, so no half-switched frame shows;
    // a stream of small repaints defers it at most eight times.
    const auto whole = getLocalBounds().reduced (4);
    const bool switchNow = g.getClipBounds().contains (whole) || unitSwitchDeferrals >= 8;

    if (switchNow)
    {
        unitSwitchDeferrals = 0;
        unitBaseAltActive = wanted;
        applyUnitImages (wanted);
        setUnitColourOfViews (wanted);
        return;
    }

    ++unitSwitchDeferrals;
    repaint();
}

void MainComponentLumora::paint (juce::Graphics& g)
{
    applyPendingUnitColour (g);
    const auto s = getScale();
    const auto R = [s] (float v) { return juce::roundToInt (v * s); };

    drawStaticArt (g);

    // Release value, from the parameter the release control is bound to (one decimal).
    if (const auto release = getReleaseLayout(); g.clipRegionIntersects (release.valueBox))
    {
        g.setColour (juce::Colours::black);
        g.fillRect (release.valueBox);
        g.setColour (juce::Colours::white);
        g.setFont (UiFonts::makeFont (textStyles.digitFace, 15.35f * s));
        g.drawText (juce::String (getParameterValue (ParameterIDs::release), 1), release.valueBox, juce::Justification::centredTop, false);
    }

    // Logo: the disengaged art while the whole unit is bypassed.
    {
        const bool alt = unitBaseAltActive;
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
    const auto width = juce::roundToInt ((float) getWidth() * pixelScale);
    const auto height = juce::roundToInt ((float) getHeight() * pixelScale);

    if (width <= 0 || height <= 0)
        return;

    // One spare column and row repeat the last ones: OpenGL's filtering of the fill below reads a
    // pixel beyond the right and bottom edges.
    if (staticArt.getWidth() != width + 1 || staticArt.getHeight() != height + 1)
    {
        staticArt = juce::Image (juce::Image::ARGB, width + 1, height + 1, false, juce::SoftwareImageType());
        {
            juce::Graphics layer (staticArt);
            layer.addTransform (juce::AffineTransform::scale ((float) width / (float) getWidth(), (float) height / (float) getHeight()));
            paintStaticArt (layer);
        }

        juce::Image::BitmapData pixels (staticArt, juce::Image::BitmapData::readWrite);

        for (int y = 0; y < height; ++y)
            pixels.setPixelColour (width, y, pixels.getPixelColour (width - 1, y));

        for (int x = 0; x <= width; ++x)
            pixels.setPixelColour (x, height, pixels.getPixelColour (x, height - 1));
    }

    // As an image fill of a rectangle, OpenGL draws one quad per clip rectangle (drawImage would
    // send one per pixel row).
    const juce::Graphics::ScopedSaveState saved (g);
    g.setFillType (juce::FillType (staticArt, juce::AffineTransform::scale ((float) getWidth() / (float) width,
                                                                           (float) getHeight() / (float) height)));
    g.fillRect (getLocalBounds());
}

void MainComponentLumora::paintStaticArt (juce::Graphics& g)
{
    const auto s = getScale();
    const auto R = [s] (float v) { return juce::roundToInt (v * s); };

    auto drawNatural = [&] (const juce::Image& image, int x, int y, juce::Graphics::ResamplingQuality quality, bool clearFaint)
    {
        const auto size = MainPanelLayout::naturalSize (image, s);
        drawImageHighQuality (g, image, x, y, size.getWidth(), size.getHeight(), quality, clearFaint);
    };

    g.fillAll (juce::Colours::black);

    // Background, unit base and the caption boxes.
    const auto unit = getUnitBaseBounds();
    drawImageHighQuality (g, panelImages.background, 0, 0, getWidth(), getHeight(), high, false);
    {
        const auto& base = unitBaseAltActive && panelImages.unitBaseAlt.isValid() ? panelImages.unitBaseAlt : panelImages.unitBase;
        drawImageHighQuality (g, base, unit.getX(), unit.getY(), unit.getWidth(), unit.getHeight(), high, false);
    }

    if (unitBaseAltActive)
        drawNatural (processor.knobShadowsAlt, R (170.75f), R (357.25f), high, false);

    drawNatural (panelImages.limiterTextBox, R (146.0f), R (196.75f), high, true);
    drawNatural (panelImages.releaseTextBox, R (294.25f), R (196.75f), high, true);

    // The release arrows (the value between them is drawn live), and the same arrows beside the
    // soft-saturation type buttons.
    const auto release = getReleaseLayout();

    auto drawInto = [&] (const juce::Image& image, juce::Rectangle<int> area)
    {
        drawImageHighQuality (g, image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), high, true);
    };

    drawInto (panelImages.releaseLeftArrow, release.leftArrow);
    drawInto (panelImages.releaseRightArrow, release.rightArrow);
    drawNatural (panelImages.releaseLeftArrow, R (270.25f), R (522.0f), high, true);
    drawNatural (panelImages.releaseRightArrow, R (355.0f), R (522.0f), high, true);

    drawNatural (panelImages.modeTextBox, R (148.5f), R (268.0f), high, true);

    // The gain-reduction scale, centred between the two rows of lights.
    {
        const auto& guides = unitBaseAltActive && panelImages.gainReductionGuidesAlt.isValid() ? panelImages.gainReductionGuidesAlt
                                                                                             : panelImages.gainReductionGuides;
        const auto natural = MainPanelLayout::naturalSize (guides, s);
        const auto h = juce::jmax (1, natural.getHeight());
        const auto w = juce::jmax (1, natural.getWidth() + R (2.0f));
        const auto lightsTop = (float) (layout.gainReductionLights.getY() + R (32.0f)) + 6.0f * s;
        const auto y = juce::roundToInt (0.5f * s + (lightsTop + (lightsTop + (float) R (20.5f))) / 2.0f - (float) h / 2.0f);
        drawImageHighQuality (g, guides, R (135.25f) + R (2.0f), y, w, h, medium, true);
    }

    drawNatural (panelImages.submarkButton, R (770.5f), R (653.75f), high, true);

    g.setColour (trackColour);

    for (const auto& track : getMeterTracks())
        g.fillRoundedRectangle (track, s);
}

void MainComponentLumora::paintLoudness (juce::Graphics& g, float s)
{
    const auto R = [s] (float v) { return juce::roundToInt (v * s); };

    const auto readout = readLoudness();
    shownShortTerm = readout.shortTerm;
    shownIntegrated = readout.integrated;
    shownTruePeak = readout.truePeak;
    const auto [shortTermText, integratedText, truePeakText] = getLoudnessTexts (readout);

    g.setColour (juce::Colours::white);

    auto caption = [&] (const char* text, float pointHeight, float kerning, juce::Rectangle<int> area)
    {
        if (! g.clipRegionIntersects (area))
            return;

        g.setFont (UiFonts::makeFont (textStyles.captionFace, pointHeight * s, kerning));
        g.drawText (text, area, juce::Justification::centredTop, true);
    };

    caption ("LOUDNESS", 17.97f, 0.0f, { R (318.5f), R (39.5f), R (173.0f), R (32.5f) });
    caption ("Short Term", 17.0f, 0.018f, { R (139.0f) + 1, R (83.75f), R (162.0f), R (24.0f) });
    drawLoudnessValue (g, shortTermText, { R (139.25f) + 1, R (108.25f), R (162.0f), R (31.0f) }, s);
    caption ("Integrated", 17.0f, 0.018f, { R (324.0f), R (83.75f), R (162.0f), R (24.0f) });
    drawLoudnessValue (g, integratedText, { R (324.0f), R (109.25f), R (162.0f), R (31.0f) }, s);
    caption ("True Peak", 17.0f, 0.018f, { R (501.75f), R (84.0f), R (162.0f), R (24.0f) });
    drawLoudnessValue (g, truePeakText, { R (501.75f), R (108.25f), R (162.0f), R (31.0f) }, s);
}

MainComponentLumora::LoudnessReadout MainComponentLumora::readLoudness() const
{
    // The readouts keep the last real measurement while the meters report none.
    LoudnessReadout readout { shownShortTerm, shownIntegrated, shownTruePeak };

    if (const auto a = processor.getShortTermLoudness(); a > -300.0f && a != 0.0f)
        readout.shortTerm = a;
    if (const auto a = processor.getIntegratedLoudness(); a > -300.0f && a != 0.0f)
        readout.integrated = a;
    if (const auto t = processor.meters.truePeakDb.load(); t > -100.0f)
        readout.truePeak = t;

    return readout;
}

std::array<juce::String, 3> MainComponentLumora::getLoudnessTexts (const LoudnessReadout& readout) const
{
    if (loudnessBlankTicks > 0)
        return {};

    return { formatLoudness (readout.shortTerm, -300.0f), formatLoudness (readout.integrated, -300.0f),
             formatLoudness (readout.truePeak, -100.0f) };
}

void MainComponentLumora::drawLoudnessValue (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float s)
{
    if (text.isEmpty() || ! g.clipRegionIntersects (area))
        return;

    // A minus sign (or a lone "-") in the caption face, digits in the digit face.
    juce::AttributedString value;
    value.setJustification (juce::Justification::centredTop);
    const auto digits = UiFonts::makeFont (textStyles.digitFace, 23.0f * s);

    if (text.startsWithChar ('-'))
    {
        value.append ("-", UiFonts::makeFont (textStyles.captionFace, 23.0f * s, 0.02f), juce::Colours::white);

        if (text.length() > 1)
            value.append (text.substring (1), digits, juce::Colours::white);
    }
    else
    {
        value.append (text, digits, juce::Colours::white);
    }

    value.draw (g, area.toFloat());
}

void MainComponentLumora::paintDriveLevel (juce::Graphics& g, float s)
{
    const auto R = [s] (float v) { return juce::roundToInt (v * s); };
    const bool bypassed = isGlobalBypassOn();

    g.setColour (bypassed ? juce::Colour (128, 128, 128) : juce::Colours::white);
    g.setFont (UiFonts::makeFont (textStyles.captionFace, 13.16f * s, 0.02f));
    g.drawText ("Drive Level", juce::Rectangle<int> (R (714.25f), R (71.5f), R (74.0f), R (17.5f)), juce::Justification::topLeft, true);

    const auto track = juce::Rectangle<int> (R (715.25f), R (98.75f), R (64.0f), R (2.0f)).toFloat();

    g.setColour (trackColour);
    g.fillRoundedRectangle (track, 2.0f * s);

    if (const auto n = getDriveFillWidth (s, bypassed); n > 0)
    {
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (track.withWidth ((float) n), 2.0f * s);
    }
}

int MainComponentLumora::getDriveFillWidth (float s, bool bypassed) const
{
    const auto level = bypassed ? 0.0f : processor.meters.driveLevel.load();
    const auto fraction = std::log10 (1.0f + 9.0f * juce::jlimit (0.0f, 1.0f, level / 1000.0f));
    return juce::roundToInt (fraction * (float) juce::roundToInt (64.0f * s));
}

float MainComponentLumora::getMeterFillHeight (float levelDb, float barHeight)
{
    // The bars run from -18.31 dB (empty) to 0 dB (full); a fill of half a pixel or less is not drawn.
    if (! (levelDb >= -18.31f))
        return 0.0f;

    const auto fill = juce::jlimit (0.0f, barHeight, barHeight * (juce::jmin (levelDb, 0.0f) + 18.31f) / 18.31f);
    return fill > 0.5f ? fill : 0.0f;
}

void MainComponentLumora::paintLevelMeters (juce::Graphics& g, float s)
{
    const auto tracks = getMeterTracks();
    const bool bypassed = isGlobalBypassOn();
    const auto bottomColour = bypassed ? juce::Colour (96, 96, 96) : juce::Colour (91, 105, 201);
    const auto topColour = bypassed ? juce::Colour (158, 158, 158) : juce::Colour (140, 155, 235);
    const auto& levels = meterBallistics.getShownLevels();

    // The tracks under the bars are part of the static art.
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const auto& track = tracks[i];
        const auto f = getMeterFillHeight (levels[i], track.getHeight());

        if (f <= 0.0f)
            continue;

        g.setGradientFill ({ bottomColour, track.getCentreX(), track.getBottom(), topColour, track.getCentreX(), track.getBottom() - f, false });
        fillRoundedBar (g, track.withTop (track.getBottom() - f), juce::jmin (f / 2.0f, s));
    }
}

std::array<juce::Rectangle<float>, 4> MainComponentLumora::getMeterTracks() const
{
    const auto s = getScale();
    const auto R = [s] (float v) { return (float) juce::roundToInt (v * s); };
    const auto unit = getUnitBaseBounds().toFloat();
    std::array<juce::Rectangle<float>, 4> tracks;
    size_t i = 0;

    for (const auto x : { 1.75f, 12.5f, 788.5f, 799.25f })
        tracks[i++] = { R (x), unit.getY(), R (9.0f), unit.getHeight() };

    return tracks;
}

juce::Rectangle<int> MainComponentLumora::getGainArrowBounds (bool output) const
{
    const auto s = getScale();
    const auto& arrow = output ? panelImages.outputArrow : panelImages.inputArrow;
    const auto& control = output ? layout.outputControl : layout.inputControl;

    // Each arrow follows its gain control's moving value box (its y within the control).
    const int valueBoxY = (output ? outputControl : inputControl).valueBox.getY();

    return MainPanelLayout::naturalSize (arrow, s)
               .withPosition (juce::roundToInt ((output ? 772.5f : 27.0f) * s),
                              juce::roundToInt (26.75f * s) + control.getY() + valueBoxY);
}

void MainComponentLumora::paintGainArrows (juce::Graphics& g, float)
{
    for (const bool output : { false, true })
    {
        const auto& arrow = output ? panelImages.outputArrow : panelImages.inputArrow;

        if (arrow.isNull())
            continue;

        const auto area = getGainArrowBounds (output);
        g.drawImage (arrow, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                     0, 0, arrow.getWidth(), arrow.getHeight());
    }
}
