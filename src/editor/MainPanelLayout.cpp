/*
 * Computes the pixel rectangles of every child component and hot spot of the main panel for one
 * scale and panel size. Each position is a base-unit constant passed through a Units functor that
 * multiplies by the scale and rounds. Sizes that follow art come from the 4x image dimensions
 * divided by four, and missing images get fixed fallback sizes. compute fills a MainPanelLayout in
 * one pass, calling getReleaseLayout, getUnitBaseBounds, getLogoBounds and naturalSize. Some later
 * rectangles (meter, preset selector and icon-row hot spots) are derived from ones set earlier, so
 * the order of sections matters; nothing is kept between calls.
 */
#include "MainPanelLayout.h"

namespace
{
    /** Base units to pixels at one scale. */
    struct Units
    {
        // The factor that turns base units into pixels.
        float s;

        // Each value is rounded on its own, so R(a) + R(b) can differ from R(a + b) by a pixel: at
        // scale 1, R(418.75) + R(3.5) is 419 + 4 = 423, while R(422.25) is 422.
        int operator() (float v) const          { return juce::roundToInt (v * s); }
    };

    /** The natural size in base units (pixel size x 0.25), or a fallback when the image is null. */
    juce::Point<float> baseUnitSize (const juce::Image& image, juce::Point<float> fallback)
    {
        // The fallback is also in base units, so callers still multiply the result by the scale.
        return image.isNull() ? fallback
                              : juce::Point<float> ((float) image.getWidth() * 0.25f, (float) image.getHeight() * 0.25f);
    }

    // Expands r by p pixels on every side, keeping its centre; a negative p shrinks it.
    juce::Rectangle<int> grown (juce::Rectangle<int> r, int p)
    {
        return { r.getX() - p, r.getY() - p, r.getWidth() + 2 * p, r.getHeight() + 2 * p };
    }

    // Clamps width and height to at least one pixel without moving the top-left corner, so a tiny
    // scale never yields an empty rectangle.
    juce::Rectangle<int> atLeastOnePixel (juce::Rectangle<int> r)
    {
        return r.withSize (juce::jmax (1, r.getWidth()), juce::jmax (1, r.getHeight()));
    }
}

// The result's origin is 0,0, and callers place it with withPosition; a null image gives 0 x 0.
juce::Rectangle<int> MainPanelLayout::naturalSize (const juce::Image& image, float scale)
{
    return { juce::roundToInt ((float) image.getWidth() * 0.25f * scale),
             juce::roundToInt ((float) image.getHeight() * 0.25f * scale) };
}

// Arrows are sized from their art (20 base units when missing), sit at fixed x positions and are
// centred vertically on the 19-unit-tall value box at y 196.25. At scale 1 the centre is R(196.25)
// = 196 plus 19 / 2 = 9, which is 205, so a 20-pixel arrow starts at 195.
MainPanelLayout::ReleaseLayout MainPanelLayout::getReleaseLayout (float scale, const GuiImages& art)
{
    const Units R { scale };
    const auto left = baseUnitSize (art.releaseLeftArrow4xSizeV1_png, { 20.0f, 20.0f });
    const auto right = baseUnitSize (art.releaseRightArrow4xSizeV1_png, { 20.0f, 20.0f });

    ReleaseLayout l;
    l.leftArrow.setSize (R (left.x), R (left.y));
    l.rightArrow.setSize (R (right.x), R (right.y));
    l.leftArrow.setX (R (365.0f));
    l.rightArrow.setX (R (409.25f));

    const auto centre = R (196.25f) + R (19.0f) / 2;
    l.leftArrow.setY (centre - l.leftArrow.getHeight() / 2);
    l.rightArrow.setY (centre - l.rightArrow.getHeight() / 2);

    const auto boxWidth = R (33.25f);
    const auto leftEnd = l.leftArrow.getRight();
    // Centres the box in the gap between the left arrow's right edge and the right arrow's left
    // edge, with the halving truncating toward zero. When the gap is narrower than the box, the
    // offset goes negative and the box reaches under both arrows.
    l.valueBox = { leftEnd + (l.rightArrow.getX() - leftEnd - boxWidth) / 2, R (196.25f), boxWidth, R (19.0f) };
    return l;
}

juce::Rectangle<int> MainPanelLayout::getUnitBaseBounds (float scale, const juce::Image& unitBase, const juce::Image& unitBaseAlt)
{
    const Units R { scale };
    // Follows the larger of the two colours' art in each dimension, so switching colours keeps the
    // same bounds; both are 0 when both images are null.
    const auto w = juce::jmax (0, unitBase.getWidth(), unitBaseAlt.getWidth());
    const auto h = juce::jmax (0, unitBase.getHeight(), unitBaseAlt.getHeight());

    if (w > 0 && h > 0)
        return atLeastOnePixel ({ R (114.75f), R (166.75f), juce::roundToInt ((float) w * 0.25f * scale),
                                  juce::roundToInt ((float) h * 0.25f * scale) });

    // With no art, the result is a square of about one base unit (at least one pixel) at the same
    // origin: 2 x 2 at scale 2.
    const auto side = juce::jmax (1, juce::roundToInt (scale));
    return { R (114.75f), R (166.75f), side, side };
}

juce::Rectangle<int> MainPanelLayout::getLogoBounds (float scale, const GuiImages& art)
{
    const Units R { scale };
    int w = 0, h = 0;

    // Takes the largest width and height across the four logo variants, so every variant shares
    // one area.
    for (auto* image : { &art.logoEngaged4xSizeV4_png, &art.logoDisengaged4xSizeV4_png,
                         &art.logoEngagedAlt4xSizeV3_png, &art.logoDisengagedAlt4xSizeV3_png })
    {
        w = juce::jmax (w, image->getWidth());
        h = juce::jmax (h, image->getHeight());
    }

    // With no logo art at all, the result is an empty rectangle rather than a one-pixel one.
    if (w <= 0 || h <= 0)
        return {};

    return atLeastOnePixel ({ R (340.25f), R (321.0f), juce::roundToInt ((float) w * 0.25f * scale),
                              juce::roundToInt ((float) h * 0.25f * scale) });
}

MainPanelLayout MainPanelLayout::compute (float s, int W, int H, const Art& art)
{
    const Units R { s };
    const auto& images = art.images;
    MainPanelLayout l;
    l.fullPanel = { 0, 0, W, H };

    // Gain controls.
    l.inputControl = { R (29.0f), R (134.0f), R (98.0f), R (418.75f) + R (3.5f) };
    // Mirrors the input control, so its right margin equals the input's left margin of R(29).
    l.outputControl = { W - R (29.0f) - R (98.0f), R (134.0f), R (98.0f), R (418.75f) + R (3.5f) };

    // Release value and its arrows, which take clicks a little beyond their art.
    l.release = getReleaseLayout (s, images);
    // The arrow buttons are the arrow art grown by 8 base units on each side; the value box itself
    // serves as the release control.
    l.releaseDownButton = grown (l.release.leftArrow, R (8.0f));
    l.releaseControl = l.release.valueBox;
    l.releaseUpButton = grown (l.release.rightArrow, R (8.0f));

    // Gain reduction and mode selector; clicks from the selector's top down fall through to it.
    l.gainReductionDisplay = { R (556.5f), R (179.75f), R (116.25f), R (106.25f) };
    // The art area at 148,223 (267 x 32.5 units) grown by 32 units on every side, with each term
    // rounded separately.
    l.gainReductionLights = { R (148.0f) - R (32.0f), R (223.0f) - R (32.0f), R (267.0f) + 2 * R (32.0f), R (32.5f) + 2 * R (32.0f) };
    l.modeSelectorArtOffsetY = R (254.5f);
    // Spans the full panel width from y 254.5 to 322.5 units; modeSelectorArtOffsetY holds the
    // same top for drawing its art.
    l.modeSelector = { 0, R (254.5f), W, R (322.5f) - R (254.5f) };
    // The height, in the element's own coordinates, that ends where the mode selector begins; it
    // is clamped at 0 if the element starts below the selector. At scale 1, R(254.5) is 254 and
    // the lights' top is 223 - 32 = 191, giving 63; the display's top of 180 gives 74.
    l.gainReductionLightsHitTestLimitY = (float) juce::jmax (0, R (254.5f) - l.gainReductionLights.getY());
    l.gainReductionDisplayHitTestLimitY = (float) juce::jmax (0, R (254.5f) - l.gainReductionDisplay.getY());

    // Knobs.
    const auto kw = (int) std::ceil (112.25f * s);
    const auto kh = (int) std::ceil (88.0f * s) + R (30.0f);
    l.balanceKnob = { R (152.25f), R (343.0f), kw, kh };
    // Widens the common knob width by 8 units on the left and 3 on the right;
    // softSatKnobLayoutOffset stores those two amounts.
    l.softSatKnob = { R (260.25f) - R (8.0f), R (409.5f), R (8.0f) + kw + R (3.0f), kh };
    l.softSatKnobLayoutOffset = { R (8.0f), R (3.0f) };
    l.weightKnob = { R (441.5f), R (409.5f), kw, kh };
    l.widthKnob = { R (548.5f), R (343.0f), kw, kh };

    // Soft-saturation type buttons, sized from their art (B and C fall back to A's size).
    auto typeSize = [s] (const juce::Image& image, juce::Point<int> fallback)
    {
        // Null art returns the fallback unchanged; otherwise each side is at least one pixel.
        if (image.isNull())
            return fallback;

        const auto n = naturalSize (image, s);
        return juce::Point<int> (juce::jmax (1, n.getWidth()), juce::jmax (1, n.getHeight()));
    };

    // Type A falls back to 20 x 20 base units, while B and C fall back to A's computed size, so a
    // missing B or C matches A.
    const auto sizeA = typeSize (images.SoftSaturationTypeAEngaged4xSizeV1_png, { R (20.0f), R (20.0f) });
    const auto sizeB = typeSize (images.SoftSaturationTypeBEngaged4xSizeV1_png, sizeA);
    const auto sizeC = typeSize (images.SoftSaturationTypeCEngaged4xSizeV1_png, sizeA);
    l.softSatTypeAButton = { R (272.75f), R (509.0f), sizeA.x, sizeA.y };
    l.softSatTypeBButton = { R (298.5f), R (508.5f), sizeB.x, sizeB.y };
    l.softSatTypeCButton = { R (324.25f), R (508.5f), sizeC.x, sizeC.y };

    // Soft-saturation type arrows.
    {
        const auto left = baseUnitSize (images.releaseLeftArrow4xSizeV1_png, { 20.0f, 20.0f });
        const auto right = baseUnitSize (images.releaseRightArrow4xSizeV1_png, { 20.0f, 20.0f });
        // p is the click margin around the arrow art, and rightWidth is the right arrow's drawn
        // width.
        const auto p = R (8.0f);
        const auto rightWidth = juce::roundToInt (right.x * s);

        // Starts p left of x 270.25; its right edge lands at R(270.25) + R(24) + the left arrow's
        // width, and its height is the arrow height plus p above and below.
        l.softSatTypeDownButton = { R (270.25f) - p, R (522.0f) - p, R (24.0f) + p + juce::roundToInt (left.x * s),
                                    juce::roundToInt (left.y * s) + 2 * p };

        // The left edge follows C's right edge plus 6 units, clamped into R(355) - p .. R(355),
        // and the width keeps the right edge at R(355) + rightWidth + p. At scale 1 with 20 x 20
        // art: 324 + 20 + 6 = 350, width 8 + 5 + 20 = 33, right edge 383.
        const auto x = juce::jlimit (R (355.0f) - p, R (355.0f), R (324.25f) + sizeC.x + R (6.0f));
        l.softSatTypeUpButton = { x, R (522.0f) - p, juce::jmax (p + R (355.0f) - x + rightWidth, rightWidth + p),
                                  juce::roundToInt (right.y * s) + 2 * p };
    }

    // A single hot spot covers both arrows and all three type buttons.
    l.hotSpots[softSatType] = l.softSatTypeDownButton.getUnion (l.softSatTypeAButton)
                                                      .getUnion (l.softSatTypeBButton)
                                                      .getUnion (l.softSatTypeCButton)
                                                      .getUnion (l.softSatTypeUpButton);
    l.hotSpots[vantrel] = l.gainReductionDisplay;

    // Icon buttons at their natural size (72 x 72 pixels of art when missing).
    auto iconAt = [s] (const juce::Image& image, int x, int y)
    {
        // Missing art counts as 18 base units square, which is 18 pixels at scale 1 and 27 at
        // scale 1.5.
        const auto n = image.isNull() ? juce::Rectangle<int> (juce::roundToInt (72.0f * 0.25f * s), juce::roundToInt (72.0f * 0.25f * s))
                                      : naturalSize (image, s);
        return atLeastOnePixel (n.withPosition (x, y));
    };

    l.bypassButton = iconAt (images.globalBypassDisengagedButton4xSizeV1_png, R (748.25f), R (7.5f));
    l.settingsButton = iconAt (images.settingsButton4xSizeV1_png, R (766.5f), R (7.0f));
    l.tooltipsToggle = iconAt (images.tooltipsIconEngaged4xSizeV1_png, R (732.25f), R (7.75f));
    l.presetMenuButton = iconAt (images.presetMenuIcon4xSizeV1_png, R (786.25f), R (8.25f));

    // The version button covers the maker's mark and reaches the bottom right corner.
    {
        // Missing mark art counts as 40 x 40 base units.
        const auto mark = images.OrvikLumoraSubmarkButton4xSizeV2_png.isNull()
                              ? juce::Rectangle<int> (R (40.0f), R (40.0f))
                              : naturalSize (images.OrvikLumoraSubmarkButton4xSizeV2_png, s);
        // Extends from the mark's origin to the panel's right and bottom edges, but is never
        // smaller than the mark itself.
        l.versionButton = { R (770.5f), R (653.75f), juce::jmax (mark.getWidth(), W - R (770.5f)),
                            juce::jmax (mark.getHeight(), H - R (653.75f)) };
    }

    // The top sits one pixel above the rounded 4.133333-unit position.
    l.updateStatusLabel = { R (81.5f), R (4.133333f) - 1, R (225.0f), R (18.0f) };
    // Centred horizontally; when the leftover width is odd, the truncating halving puts the extra
    // pixel on the right.
    l.loudnessResetButton = { (W - R (440.0f)) / 2, R (25.0f), R (440.0f), R (125.0f) };

    // Top row.
    {
        // The shared top of the A/B switch and the caption. At scale 1, R(18.5) is 18, so (18 - 1)
        // x 0.5 + 3 - 7.866667 = 3.633333, which rounds to 4.
        const auto y0 = juce::roundToInt ((float) (R (18.5f) - s) * 0.5f + (float) R (2.75f) - 7.866667f * s);
        l.suggestAStartCaption = { R (529.0f) + R (12.0f), y0, R (82.0f), R (18.0f) };
        l.hotSpots[abSwitch] = { R (492.0f), y0, R (33.5f), R (18.25f) };

        // The A/B width splits into thirds: t truncates and r takes the remainder, so at scale 1
        // the 34 pixels become 11, 11 and 12. A moves right and B moves left by R(3.5) less one
        // scaled pixel, so A starts at 495 and B at 511.
        const auto t = juce::jmax (1, R (33.5f) / 3);
        const auto r = juce::jmax (1, R (33.5f) - 2 * t);
        const auto unit = juce::roundToInt (s);
        l.abLabelA = { R (492.0f) + R (3.5f) - unit, y0, t, R (18.25f) };
        l.abLabelSeparator = { R (492.0f) + t, y0, t, R (18.25f) };
        l.abLabelB = { R (492.0f) + 2 * t - R (3.5f) + unit, y0, r, R (18.25f) };
        // Right-aligned, with its right edge R(29) + R(50.25) in from the panel's right edge.
        l.uiScaleChooser = { W - (R (29.0f) + R (50.25f) + R (98.5f)), R (2.75f), R (98.5f), R (18.5f) };
    }

    // Footer row, reaching the bottom edge.
    {
        const auto fy = R (651.5f);
        const auto th = R (13.5f);
        // Rows reach the bottom edge but are never shorter than the text height. At scale 1, fy is
        // 652 (halves to even), so in a 700-high panel rowH = 700 - 652 - 14 + 14 = 48; in any
        // panel under 666 high it stays 14.
        const auto rowH = juce::jmax (0, H - R (651.5f) - R (13.5f)) + R (13.5f);
        const auto raised = R (20.0f);
        // The chooser components keep the text height, but their hot spots reach the bottom edge
        // and are at least one pixel tall.
        const auto chooserHotSpotHeight = juce::jmax (1, H - R (651.5f));

        l.stereoLinkControl = { R (22.75f), fy, R (116.25f), rowH };
        l.stereoLinkDragReferenceHeight = R (13.5f);
        l.truePeakAwareToggle = { R (142.0f), fy, R (122.0f), rowH };
        // These toggles start R(20) higher and are that much taller, so their bottoms stay level
        // with the row; footerTextTopOffset records the rise.
        l.matchGainToggle = { R (281.5f), fy - raised, R (122.0f), rowH + raised };
        l.footerTextTopOffset = raised;
        l.ditherChooser = { R (635.25f), fy, R (122.0f), th };
        l.hotSpots[dither] = { R (635.25f), fy, R (122.0f), chooserHotSpotHeight };
        l.oversamplingChooser = { R (533.25f), fy, R (57.0f), th };
        l.hotSpots[oversampling] = { R (533.25f), fy, R (57.0f), chooserHotSpotHeight };
        l.oneToOneToggle = { R (419.75f), fy - raised, R (72.75f), rowH + raised };
    }

    // Preset area.
    {
        l.presetsCaption = { R (356.25f), R (572.75f), R (97.25f), R (17.0f) };
        l.presetNameLabel = { R (327.5f), R (587.75f), R (155.25f), R (21.5f) };
        l.presetAuthorLabel = { R (337.75f), R (605.75f), R (134.5f), R (15.0f) };

        const auto& leftArt = images.releaseLeftArrow4xSizeV1_png;
        const auto& rightArt = images.releaseRightArrow4xSizeV1_png;
        // Missing left art gives R(20) for both width and height, and missing right art copies the
        // left width; both buttons use the left arrow's height.
        const auto aw = leftArt.isNull() ? R (20.0f) : naturalSize (leftArt, s).getWidth();
        const auto bw = rightArt.isNull() ? aw : naturalSize (rightArt, s).getWidth();
        const auto ah = leftArt.isNull() ? R (20.0f) : naturalSize (leftArt, s).getHeight();
        l.presetPreviousImageSize = { aw, ah };
        l.presetNextImageSize = { bw, ah };

        const auto q = R (20.0f);
        const auto g = juce::roundToInt (2.0f * s);
        // Centres the buttons vertically on the name label's top plus 10 units, extending q above
        // and below the art.
        const auto ay = R (587.75f) + R (10.0f) - q - ah / 2;
        const auto aH = ah + 2 * q;
        // Previous ends g pixels left of the name label, with its extra q of width on the outer
        // side; Next starts g pixels right of the label, with its q on the right.
        l.presetPreviousButton = { R (327.5f) - (q + g + aw), ay, aw + q, aH };
        l.presetNextButton = { g + R (327.5f) + R (155.25f), ay, bw + q, aH };
        l.hotSpots[presetPrevious] = l.presetPreviousButton;
        l.hotSpots[presetNext] = l.presetNextButton;

        const auto y1 = R (572.75f) - R (5.0f);
        // Spans from 5 units above the caption to 5 scaled pixels below the author label. At scale
        // 1, y1 = 573 - 5 = 568 and the height is (606 + 15 - 568) + 5 = 58.
        l.presetNameButton = { R (327.5f), y1, R (155.25f), juce::roundToInt ((float) (R (605.75f) + R (15.0f) - y1) + 5.0f * s) };
    }

    // Hot spots over the painted art.
    l.unitBaseArea = getUnitBaseBounds (s, art.unitBase, art.unitBaseAlt);
    // The meter hot spots below take their vertical extent from this area, so it must be computed
    // first.
    l.logoArea = getLogoBounds (s, images);
    {
        const auto limiterBox = baseUnitSize (images.limiterTextBoxImage4xSizeV1_png, { 62.5f, 12.5f });

        l.hotSpots[inputMeters] = { R (1.75f), l.unitBaseArea.getY(), R (19.75f), l.unitBaseArea.getHeight() };
        l.hotSpots[outputMeters] = { R (788.5f), l.unitBaseArea.getY(), R (19.75f), l.unitBaseArea.getHeight() };
        // The short-term hot spot starts one pixel right of its rounded position.
        l.hotSpots[shortTerm] = { R (139.0f) + 1, R (83.75f), R (162.0f), R (57.5f) };
        l.hotSpots[integrated] = { R (324.0f), R (83.75f), R (162.0f), R (57.5f) };
        l.hotSpots[truePeak] = { R (501.75f), R (83.75f), R (162.0f), R (57.5f) };
        l.hotSpots[loudnessTextBox] = { R (318.5f), R (39.5f), R (173.0f), R (32.5f) };
        l.hotSpots[driveMeter] = { R (714.25f), R (71.5f), R (80.0f), R (30.0f) };
        // Sized from the text box art (62.5 x 12.5 base units when missing), scaled only after the
        // quarter is taken.
        l.hotSpots[limiter] = { R (146.0f), R (196.75f), juce::roundToInt (limiterBox.x * s), juce::roundToInt (limiterBox.y * s) };
        // Reuses the preset name button, which is set in the preset section above.
        l.hotSpots[presetSelector] = l.presetNameButton;
        l.hotSpots[logo] = l.logoArea;
        l.hotSpots[versionArea] = { R (7.75f), R (4.5f), R (75.0f), R (14.5f) };
    }

    // Icon row: four touching areas from just left of the first icon to just right of the last.
    {
        // The band runs from 1.5 units above the highest icon to 10 units below the lowest icon's
        // bottom.
        const auto top = juce::jmin (l.tooltipsToggle.getY(), l.bypassButton.getY(), l.settingsButton.getY(), l.presetMenuButton.getY()) - R (1.5f);
        const auto bottom = juce::jmax (l.tooltipsToggle.getBottom(), l.bypassButton.getBottom(), l.settingsButton.getBottom(), l.presetMenuButton.getBottom());
        const auto height = juce::jmax (1, bottom - top + R (10.0f));
        const auto centre = [] (juce::Rectangle<int> r) { return r.getX() + r.getWidth() / 2; };
        // Boundaries fall at the midpoints between neighbouring icon centres, taken in x order
        // tooltips, bypass, settings, preset menu, so the four areas touch. The outer edges reach
        // 3 units beyond the first and last icons, and every width is at least one pixel.
        const auto m1 = (centre (l.tooltipsToggle) + centre (l.bypassButton)) / 2;
        const auto m2 = (centre (l.bypassButton) + centre (l.settingsButton)) / 2;
        const auto m3 = (centre (l.settingsButton) + centre (l.presetMenuButton)) / 2;
        const auto left = l.tooltipsToggle.getX() - R (3.0f);

        l.hotSpots[tooltips] = { left, top, juce::jmax (1, m1 - left), height };
        l.hotSpots[bypass] = { m1, top, juce::jmax (1, m2 - m1), height };
        l.hotSpots[settingsMenu] = { m2, top, juce::jmax (1, m3 - m2), height };
        l.hotSpots[presetMenuIcon] = { m3, top, juce::jmax (1, l.presetMenuButton.getRight() + R (3.0f) - m3), height };
    }

    // "Suggest A Start": its icon joined with its caption.
    {
        const auto& icon = images.suggestAStartIcon4xSizeV1_png;
        const auto& caption = l.suggestAStartCaption;

        if (icon.isNull())
            l.hotSpots[suggestAStart] = caption;
        else
        {
            // Places the icon at its natural size at 529,5.5 and joins it with the caption only
            // when the caption has area.
            const auto iconArea = atLeastOnePixel (naturalSize (icon, s).withPosition (R (529.0f), R (5.5f)));
            l.hotSpots[suggestAStart] = caption.getWidth() > 0 && caption.getHeight() > 0 ? iconArea.getUnion (caption) : iconArea;
        }
    }

    // The panel is in panel coordinates, while the two float areas below are unrounded and in the
    // tooltip panel's own coordinates.
    l.tooltipPanel = { R (541.25f), R (563.25f), R (257.5f), R (60.5f) };
    l.tooltipPanelArea = { 0.0f, 0.0f, 257.5f * s, 60.5f * s };
    l.tooltipTextArea = { 20.25f * s, 8.25f * s, 222.75f * s, 43.5f * s };
    return l;
}
