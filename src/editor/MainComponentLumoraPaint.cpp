#include "MainComponentLumora.h"
#include "CorvaneAudioProcessorEditor.h"
#include "UiFonts.h"
#include "processor/CorvaneAudioProcessor.h"

namespace
{
    constexpr auto high = juce::Graphics::highResamplingQuality;
    constexpr auto medium = juce::Graphics::mediumResamplingQuality;

    const juce::Colour trackColour (24, 24, 24);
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

    // Release value, from the parameter the release control is bound to (one decimal).
    const auto release = getReleaseLayout();

    if (! release.valueBox.isEmpty())
    {
        g.setColour (juce::Colours::black);
        g.fillRect (release.valueBox);
    }

    g.setColour (juce::Colours::white);
    g.setFont (UiFonts::makeFont (textStyles.digitFace, 15.35f * s));
    g.drawText (juce::String (getParameterValue ("release"), 1), release.valueBox, juce::Justification::centredTop, false);

    auto drawInto = [&] (const juce::Image& image, juce::Rectangle<int> area)
    {
        drawImageHighQuality (g, image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), high, true);
    };

    drawInto (panelImages.releaseLeftArrow, release.leftArrow);
    drawInto (panelImages.releaseRightArrow, release.rightArrow);

    // The same arrows beside the soft-saturation type buttons.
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

    // Logo: the disengaged art while the whole unit is bypassed.
    {
        const bool alt = unitBaseAltActive;
        const auto& engaged = alt && panelImages.logoEngagedAlt.isValid() ? panelImages.logoEngagedAlt : panelImages.logoEngaged;
        const auto& disengaged = alt && panelImages.logoDisengagedAlt.isValid() ? panelImages.logoDisengagedAlt : panelImages.logoDisengaged;
        drawNatural (isGlobalBypassOn() ? disengaged : engaged, R (340.25f), R (321.0f), high, true);
    }

    drawNatural (panelImages.submarkButton, R (770.5f), R (653.75f), high, true);

    // Set here, not only with the icon: the gain arrows below are drawn at this quality too.
    g.setImageResamplingQuality (high);

    if (const auto& icon = panelImages.suggestAStartIcon; icon.isValid())
        g.drawImage (icon, { 529.0f * s, 5.5f * s, (float) icon.getWidth() * 0.25f * s, (float) icon.getHeight() * 0.25f * s },
                     juce::RectanglePlacement::stretchToFit);

    g.setColour (juce::Colour (230, 230, 230));
    g.setFont (UiFonts::makeFont (textStyles.captionFace, 11.8f * s, 0.02f));
    g.drawText ("Version " + processor.versionText, juce::Rectangle<int> (R (7.75f), R (4.5f), R (75.0f), R (14.5f)),
                juce::Justification::topLeft, false);

    paintLoudness (g, s);

    if (! hideDriveLevel)
        paintDriveLevel (g, s);

    paintLevelMeters (g, s);
    paintGainArrows (g, s);
}

void MainComponentLumora::paintLoudness (juce::Graphics& g, float s)
{
    const auto R = [s] (float v) { return juce::roundToInt (v * s); };

    // The readouts keep the last real measurement while the meters report none.
    if (const auto a = processor.getShortTermLoudness(); a > -300.0f && a != 0.0f)
        shownShortTerm = a;
    if (const auto a = processor.getIntegratedLoudness(); a > -300.0f && a != 0.0f)
        shownIntegrated = a;
    if (const auto t = processor.meters.truePeakDb.load(); t > -100.0f)
        shownTruePeak = t;

    const bool blank = loudnessBlankTicks > 0;
    const auto shortTermText = blank ? juce::String() : formatLoudness (shownShortTerm, -300.0f);
    const auto integratedText = blank ? juce::String() : formatLoudness (shownIntegrated, -300.0f);
    const auto truePeakText = blank ? juce::String() : formatLoudness (shownTruePeak, -100.0f);

    g.setColour (juce::Colours::white);

    auto caption = [&] (const char* text, float pointHeight, float kerning, juce::Rectangle<int> area)
    {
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

void MainComponentLumora::drawLoudnessValue (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float s)
{
    if (text.isEmpty())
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

    const auto level = bypassed ? 0.0f : processor.meters.driveLevel.load();
    const auto fraction = std::log10 (1.0f + 9.0f * juce::jlimit (0.0f, 1.0f, level / 1000.0f));
    const auto track = juce::Rectangle<int> (R (715.25f), R (98.75f), R (64.0f), R (2.0f)).toFloat();

    g.setColour (trackColour);
    g.fillRoundedRectangle (track, 2.0f * s);

    if (const auto n = juce::roundToInt (fraction * (float) R (64.0f)); n > 0)
    {
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (track.withWidth ((float) n), 2.0f * s);
    }
}

void MainComponentLumora::paintLevelMeters (juce::Graphics& g, float s)
{
    const auto R = [s] (float v) { return juce::roundToInt (v * s); };
    const auto unit = getUnitBaseBounds().toFloat();
    const auto w = (float) R (9.0f);
    const bool bypassed = isGlobalBypassOn();
    const auto bottomColour = bypassed ? juce::Colour (96, 96, 96) : juce::Colour (91, 105, 201);
    const auto topColour = bypassed ? juce::Colour (158, 158, 158) : juce::Colour (140, 155, 235);
    const auto& levels = meterBallistics.getShownLevels();
    const float xs[] { (float) R (1.75f), (float) R (12.5f), (float) R (788.5f), (float) R (799.25f) };

    // The bars run from -18.31 dB (empty) to 0 dB (full).
    auto fillHeight = [&unit] (float level)
    {
        if (level < -18.31f)
            return 0.0f;

        return juce::jlimit (0.0f, unit.getHeight(), unit.getHeight() * (juce::jmin (level, 0.0f) + 18.31f) / 18.31f);
    };

    for (int pair = 0; pair < 2; ++pair)
    {
        g.setColour (trackColour);

        for (int i = 2 * pair; i < 2 * pair + 2; ++i)
            g.fillRoundedRectangle (xs[i], unit.getY(), w, unit.getHeight(), s);

        for (int i = 2 * pair; i < 2 * pair + 2; ++i)
        {
            const auto f = fillHeight (levels[(size_t) i]);

            if (f <= 0.5f)
                continue;

            const auto centreX = xs[i] + w / 2.0f;
            g.setGradientFill ({ bottomColour, centreX, unit.getBottom(), topColour, centreX, unit.getBottom() - f, false });
            g.fillRoundedRectangle (xs[i], unit.getBottom() - f, w, f, juce::jmin (f / 2.0f, s));
        }
    }
}

void MainComponentLumora::paintGainArrows (juce::Graphics& g, float s)
{
    const auto R = [s] (float v) { return juce::roundToInt (v * s); };

    // Each arrow follows its gain control's moving value box (its y within the control).
    const int inputValueBoxY = 0, outputValueBoxY = 0;

    auto drawArrow = [&] (const juce::Image& arrow, float x, juce::Rectangle<int> control, int valueBoxY)
    {
        if (arrow.isNull())
            return;

        const auto size = MainPanelLayout::naturalSize (arrow, s);
        g.drawImage (arrow, R (x), R (26.75f) + control.getY() + valueBoxY, size.getWidth(), size.getHeight(),
                     0, 0, arrow.getWidth(), arrow.getHeight());
    };

    drawArrow (panelImages.inputArrow, 27.0f, layout.inputControl, inputValueBoxY);
    drawArrow (panelImages.outputArrow, 772.5f, layout.outputControl, outputValueBoxY);
}
