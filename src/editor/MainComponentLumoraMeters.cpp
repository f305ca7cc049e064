/*
 * Paints and resets the loudness readouts, the drive level bar and the four level-meter bars. Each
 * paint, readLoudness asks the processor for fresh values and falls back to shownShortTerm,
 * shownIntegrated and shownTruePeak; paintLoudness then stores the result back, so a readout holds
 * its last real measurement. resetLoudnessReadouts clears the processor's values and the held
 * ones, and sets loudnessBlankTicks; while that count is above zero, getLoudnessTexts gives empty
 * strings and no values are drawn. getMeterTracks is shared with paintStaticArt, which draws the
 * empty tracks, so paintLevelMeters draws only the fills on top.
 */
#include "MainComponentLumora.h"
#include "controls/UiFonts.h"
#include "processor/CorvaneAudioProcessor.h"

// Both colours are transparent, so the button draws nothing over the readouts, and with the
// tooltip hook cleared it shows no tooltip; its clicks reach this component as its listener.
void MainComponentLumora::addLoudnessReset()
{
    // The loudness reset: its text never shows; it lies over the loudness readouts.
    loudnessResetButton.onColour = loudnessResetButton.offColour = juce::Colours::transparentBlack;
    loudnessResetButton.addListener (this);
    addAndMakeVisible (loudnessResetButton);
    loudnessResetButton.onTooltip = nullptr;
    loudnessResetButton.tooltipId = {};
}

void MainComponentLumora::resetLoudnessReadouts()
{
    processor.resetLoudness();
    // These are the same floors that readLoudness and formatLoudness treat as no value, so after a
    // reset each readout shows "-" instead of the old held number.
    shownShortTerm = shownIntegrated = -300.0f;
    shownTruePeak = -100.0f;
    // Blanks all three values (see getLoudnessTexts) while it stays above zero.
    loudnessBlankTicks = 10;
    repaint();
}

void MainComponentLumora::resetHeldTruePeak()
{
    // The processor's held peak is cleared in both forms; otherwise readLoudness would bring the
    // old peak back on the next paint. A stored -100 dB is not above the -100 floor it checks.
    processor.meters.truePeakLinear.store (0.0f);
    processor.meters.truePeakDb.store (-100.0f);
    shownTruePeak = -100.0f;
    repaint();
}

//==============================================================================
juce::String MainComponentLumora::formatLoudness (float value, float noValueAtOrBelow)
{
    // An exact 0.0 also counts as no value, matching readLoudness, which ignores a 0 from the
    // processor.
    if (value <= noValueAtOrBelow || value == 0.0f)
        return "-";

    // Rounds to tenths before formatting with one decimal: -14.26 becomes roundToInt (-142.6) =
    // -143, then -14.3, shown as "-14.3".
    return juce::String ((float) juce::roundToInt (value * 10.0f) / 10.0f, 1);
}

MainComponentLumora::LoudnessReadout MainComponentLumora::readLoudness() const
{
    // The readouts keep the last real measurement while the meters report none.
    LoudnessReadout readout { shownShortTerm, shownIntegrated, shownTruePeak };

    // Short-term and integrated values are taken only above -300 and when non-zero; the true peak
    // only above -100. Anything else keeps the held value.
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
    // Three empty strings: the captions still draw, but drawLoudnessValue skips empty text.
    if (loudnessBlankTicks > 0)
        return {};

    return { formatLoudness (readout.shortTerm, -300.0f), formatLoudness (readout.integrated, -300.0f),
             formatLoudness (readout.truePeak, -100.0f) };
}

void MainComponentLumora::paintLoudness (juce::Graphics& g, float s)
{
    // Scales a design coordinate by s and rounds it to whole pixels: at s = 2, 318.5 becomes 637.
    const auto R = [s] (float v) { return juce::roundToInt (v * s); };

    const auto readout = readLoudness();
    // Storing the readout makes it the fallback for the next paint's readLoudness.
    shownShortTerm = readout.shortTerm;
    shownIntegrated = readout.integrated;
    shownTruePeak = readout.truePeak;
    const auto [shortTermText, integratedText, truePeakText] = getLoudnessTexts (readout);

    g.setColour (juce::Colours::white);

    auto caption = [&] (const char* text, float pointHeight, float kerning, juce::Rectangle<int> area)
    {
        // Skips making the font and drawing when the caption lies outside the area being
        // repainted.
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

void MainComponentLumora::drawLoudnessValue (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float s)
{
    if (text.isEmpty() || ! g.clipRegionIntersects (area))
        return;

    // A minus sign (or a lone "-") in the caption face, digits in the digit face.
    juce::AttributedString value;
    value.setJustification (juce::Justification::centredTop);
    const auto digits = UiFonts::makeFont (textStyles.digitFace, 23.0f * s);

    // For "-14.3" the dash is drawn in the caption face at 23 * s with 0.02 kerning, and "14.3" in
    // the digit face. A lone "-" (no value) draws only the dash.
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

//==============================================================================
void MainComponentLumora::onHideDriveLevelChanged (bool hide)
{
    hideDriveLevel = hide;
    const auto& area = layout.hotSpots[MainPanelLayout::driveMeter];
    // The hot spot is hidden with the bar, so the hidden meter's area no longer takes clicks as a
    // hot spot.
    hotSpots[MainPanelLayout::driveMeter].setVisible (! hide);
    // Repaints the layout rectangle grown by 2 px on each side; jmax (…, -4) + 4 keeps the width
    // and height at zero or above. An 80 px wide area repaints 84 px wide.
    repaint (area.getX() - 2, area.getY() - 2, juce::jmax (area.getWidth(), -4) + 4, juce::jmax (area.getHeight(), -4) + 4);
}

void MainComponentLumora::paintDriveLevel (juce::Graphics& g, float s)
{
    const auto R = [s] (float v) { return juce::roundToInt (v * s); };
    const bool bypassed = isGlobalBypassOn();

    // Grey instead of white while the whole unit is bypassed.
    g.setColour (bypassed ? juce::Colour (128, 128, 128) : juce::Colours::white);
    g.setFont (UiFonts::makeFont (textStyles.captionFace, 13.16f * s, 0.02f));
    g.drawText ("Drive Level", juce::Rectangle<int> (R (714.25f), R (71.5f), R (74.0f), R (17.5f)), juce::Justification::topLeft, true);

    const auto track = juce::Rectangle<int> (R (715.25f), R (98.75f), R (64.0f), R (2.0f)).toFloat();

    g.setColour (trackColour);
    g.fillRoundedRectangle (track, 2.0f * s);

    // Nothing is drawn over the track when the fill rounds to zero pixels, which bypass always
    // gives.
    if (const auto n = getDriveFillWidth (s, bypassed); n > 0)
    {
        g.setColour (juce::Colours::white);
        g.fillRoundedRectangle (track.withWidth ((float) n), 2.0f * s);
    }
}

int MainComponentLumora::getDriveFillWidth (float s, bool bypassed) const
{
    const auto level = bypassed ? 0.0f : processor.meters.driveLevel.load();
    // The level is divided by 1000, clamped to 0–1, and mapped through log10 (1 + 9x). This gives
    // 0 at 0 and 1 at 1, and rises fastest near zero: a level of 100 gives x = 0.1 and log10 (1.9)
    // ≈ 0.279.
    const auto fraction = std::log10 (1.0f + 9.0f * juce::jlimit (0.0f, 1.0f, level / 1000.0f));
    // The track width is rounded the same way as the track, so a full level fills it exactly. At s
    // = 1, 0.279 × 64 = 17.8 rounds to 18 px.
    return juce::roundToInt (fraction * (float) juce::roundToInt (64.0f * s));
}

//==============================================================================
void fillRoundedBar (juce::Graphics& g, juce::Rectangle<float> bar, float radius)
{
    // Fills a bar with rounded ends. When the left and right sides fall on whole pixels, the
    // straight middle is drawn as a plain pixel-aligned rectangle, and only the ends go through
    // fillRoundedRectangle.
    const auto x = (int) bar.getX(), right = (int) bar.getRight();
    // The body is the part between the rounded ends, shrunk to whole pixel rows: y = 10.4, bottom
    // = 60 and radius 1 give bodyTop = ceil (11.4) = 12 and bodyBottom = floor (59) = 59.
    const auto bodyTop = (int) std::ceil (bar.getY() + radius);
    const auto bodyBottom = (int) std::floor (bar.getBottom() - radius);

    // Fractional sides, or a body under two rows, use one plain rounded fill.
    if ((float) x != bar.getX() || (float) right != bar.getRight() || bodyBottom - bodyTop < 2)
        return g.fillRoundedRectangle (bar, radius);

    // The path itself draws the ends, so their edges come out exactly as before.
    const auto body = juce::Rectangle<int>::leftTopRightBottom (x, bodyTop, right, bodyBottom);
    {
        // The saved state restores the clip once the ends are drawn, so the body rectangle is not
        // excluded from the fill that follows.
        const juce::Graphics::ScopedSaveState saved (g);
        g.excludeClipRegion (body);
        g.fillRoundedRectangle (bar, radius);
    }

    // The body is filled with the current fill type, which paintLevelMeters sets to its gradient.
    g.fillRect (body);
}

float MainComponentLumora::getMeterFillHeight (float levelDb, float barHeight)
{
    // The bars run from -18.31 dB (empty) to 0 dB (full); a fill of half a pixel or less is not drawn.
    if (! (levelDb >= -18.31f))
        return 0.0f;

    // Maps -18.31 dB to 0 and 0 dB to the full height, and clamps levels above 0 dB to full:
    // -9.155 dB on a 200 px bar gives 100 px. The negated test above also rejects NaN.
    const auto fill = juce::jlimit (0.0f, barHeight, barHeight * (juce::jmin (levelDb, 0.0f) + 18.31f) / 18.31f);
    return fill > 0.5f ? fill : 0.0f;
}

std::array<juce::Rectangle<float>, 4> MainComponentLumora::getMeterTracks() const
{
    const auto s = getScale();
    const auto R = [s] (float v) { return (float) juce::roundToInt (v * s); };
    const auto unit = getUnitBaseBounds().toFloat();
    std::array<juce::Rectangle<float>, 4> tracks;
    size_t i = 0;

    // The design x positions of the four tracks, each 9 wide and as tall as the unit base.
    // tracks[i] is paired with levels[i] from meterBallistics.
    for (const auto x : { 1.75f, 12.5f, 788.5f, 799.25f })
        tracks[i++] = { R (x), unit.getY(), R (9.0f), unit.getHeight() };

    return tracks;
}

void MainComponentLumora::paintLevelMeters (juce::Graphics& g, float s)
{
    const auto tracks = getMeterTracks();
    const bool bypassed = isGlobalBypassOn();
    // Grey gradients replace the blue ones while the whole unit is bypassed.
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

        // The gradient runs from the track bottom to the top of the fill, so every bar reaches the
        // top colour whatever its height.
        g.setGradientFill ({ bottomColour, track.getCentreX(), track.getBottom(), topColour, track.getCentreX(), track.getBottom() - f, false });
        // The radius is at most half the fill, so short fills still make a valid rounded shape,
        // and at most s.
        fillRoundedBar (g, track.withTop (track.getBottom() - f), juce::jmin (f / 2.0f, s));
    }
}
