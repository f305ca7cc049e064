/*
 * Lays out the whole main panel whenever its size or scale changes. resized first computes a
 * MainPanelLayout from the scale, the size and the base images. It then pushes each rectangle and
 * the scale into the matching child and sets the stacking order. Because each toFront call puts a
 * child above everything raised before it, the order of those calls decides which control gets a
 * click where they overlap. The small getters at the end pass the current scale to the matching
 * MainPanelLayout function and return its result.
 */
#include "MainComponentLumora.h"
#include "CorvaneAudioProcessorEditor.h"
#include "controls/ScaledImages.h"
#include "controls/UiFonts.h"
#include "panels/SettingsComponent.h"
#include "processor/CorvaneAudioProcessor.h"

void MainComponentLumora::resized()
{
    const auto s = getScale();
    // The layout is stored, not held locally, because other methods read its rectangles later,
    // such as the drive-meter hot spot when it is hidden.
    layout = MainPanelLayout::compute (s, getWidth(), getHeight(),
                                       { processor.guiImages, panelImages.unitBase, panelImages.unitBaseAlt });

    // The preset window is only rescaled if it has already been made; togglePresetWindow builds it
    // at the current scale.
    if (presetWindow != nullptr)
        presetWindow->setScale (s, getPhysicalPixelScale (editor));

    inputControl.setScale (s);
    inputControl.setBounds (layout.inputControl);
    outputControl.setScale (s);
    outputControl.setBounds (layout.outputControl);

    // This re-layout runs only on a scale change; the selector is laid out again below once its
    // art offset is set.
    if (modeSelector.scale != s)
    {
        modeSelector.scale = s;
        modeSelector.resized();
    }

    // Release value and its arrows.
    const auto placeButton = [s] (SoftSatModeButton& button, juce::Rectangle<int> bounds)
    {
        button.setBounds (bounds);
        button.setScale (s);
    };

    placeButton (releaseDownButton, layout.releaseDownButton);
    releaseControl.setBounds (layout.releaseControl);
    releaseControl.setScale (s);
    placeButton (releaseUpButton, layout.releaseUpButton);

    // Gain-reduction display and lights.
    gainReductionDisplay.setBounds (layout.gainReductionDisplay);
    gainReductionDisplay.setScale (s);
    // Raised here and again further down, after the selector is placed, so its final place in the
    // stack comes from the later calls.
    gainReductionDisplay.toFront (false);
    gainReductionLights.setBounds (layout.gainReductionLights);
    gainReductionLights.setScale (s);

    // The selector's art is placed in panel coordinates, less its own top.
    modeSelector.scale = s;
    // The art offset has to be set before resized so the selector's art uses it.
    modeSelector.artOffsetY = layout.modeSelectorArtOffsetY;
    modeSelector.resized();
    modeSelector.setBounds (layout.modeSelector);

    // From the selector's top edge downwards, clicks fall through the two views to it.
    gainReductionLights.hitTestLimitY = layout.gainReductionLightsHitTestLimitY;
    gainReductionDisplay.hitTestLimitY = layout.gainReductionDisplayHitTestLimitY;

    // The release controls lie over the gain-reduction views and their hot spot.
    gainReductionDisplay.toFront (false);
    gainReductionLights.toFront (false);
    // Raised in this order, the release arrows and value end above the gain-reduction views and
    // the release hot spot.
    hotSpots[MainPanelLayout::vantrel].toFront (false);
    releaseDownButton.toFront (false);
    releaseControl.toFront (false);
    releaseUpButton.toFront (false);

    // Module knobs, each with its bypass look.
    const auto isBypassed = [this] (const char* id) { return getParameterValue (id) > 0.5f; };
    balanceKnob.setBounds (layout.balanceKnob);
    balanceKnob.setScale (s);
    balanceKnob.setBypassedLook (isBypassed (ParameterIDs::balanceBypassed));
    softSatKnob.setBounds (layout.softSatKnob);
    softSatKnob.setLayoutOffset (layout.softSatKnobLayoutOffset.x, layout.softSatKnobLayoutOffset.y);
    softSatKnob.setScale (s);
    softSatKnob.setBypassedLook (isBypassed (ParameterIDs::softSatBypassed));
    // The type buttons show as off while soft saturation is bypassed.
    setSoftSatTypeButtonsForcedOff (isBypassed (ParameterIDs::softSatBypassed));

    // Soft-saturation type buttons and their arrows.
    const auto R = [s] (float v) { return juce::roundToInt (v * s); };
    placeButton (softSatTypeAButton, layout.softSatTypeAButton);
    // Only button A gets hit insets, and its top inset is larger than the other three sides.
    softSatTypeAButton.hitInsetTop = R (14.0f);
    softSatTypeAButton.hitInsetLeft = softSatTypeAButton.hitInsetBottom = softSatTypeAButton.hitInsetRight = R (6.0f);
    placeButton (softSatTypeBButton, layout.softSatTypeBButton);
    placeButton (softSatTypeCButton, layout.softSatTypeCButton);

    placeButton (softSatTypeDownButton, layout.softSatTypeDownButton);
    placeButton (softSatTypeUpButton, layout.softSatTypeUpButton);

    // Each button in turn goes on top, so the C button ends up highest of the five.
    for (auto* button : { &softSatTypeDownButton, &softSatTypeUpButton, &softSatTypeAButton, &softSatTypeBButton, &softSatTypeCButton })
        button->toFront (false);

    // The type hot spot lies over the buttons; its bounds are set with the other hot spots below.
    hotSpots[MainPanelLayout::softSatType].toFront (false);

    weightKnob.setBounds (layout.weightKnob);
    weightKnob.setScale (s);
    weightKnob.setBypassedLook (isBypassed (ParameterIDs::weightBypassed));
    widthKnob.setBounds (layout.widthKnob);
    widthKnob.setScale (s);
    widthKnob.setBypassedLook (isBypassed (ParameterIDs::widthBypassed));

    // The module names, drawn only when a knob's caption art is missing.
    const std::pair<KnobLumora*, const char*> captions[] = { { &balanceKnob, "Balance" }, { &softSatKnob, "Soft Saturation" },
                                                             { &weightKnob, "Weight" }, { &widthKnob, "Width" } };

    // Assigns and repaints only when the caption differs, so repeated resizes cost nothing.
    for (const auto& [knob, caption] : captions)
    {
        if (knob->captionText != caption)
        {
            knob->captionText = caption;
            knob->repaint();
        }
    }

    // Top icon row.
    bypassButton.iconScale = settingsButton.iconScale = tooltipsToggle.iconScale = presetMenuButton.iconScale = s;
    bypassButton.setBounds (layout.bypassButton);
    settingsButton.setBounds (layout.settingsButton);
    tooltipsToggle.setBounds (layout.tooltipsToggle);
    presetMenuButton.setBounds (layout.presetMenuButton);

    bypassOverlay.setBounds (layout.fullPanel);

    // Over the maker's mark, to the bottom right corner.
    versionButton.setBounds (layout.versionButton);

    // The pop-up spans the whole panel, so a click anywhere on it closes it.
    submarkPopup.setBounds (layout.fullPanel);

    // Repaints only when the scale changed, since the art is drawn at the scale.
    if (submarkPopup.scale != s)
    {
        submarkPopup.scale = s;
        submarkPopup.repaint();
    }

    updateStatusLabel.setBounds (layout.updateStatusLabel);
    // The font size follows the scale. For example, s = 2 gives 23.6.
    updateStatusLabel.setFont (UiFonts::makeFont (textStyles.captionFace, 11.8f * s, 0.02f));

    loudnessResetButton.setBounds (layout.loudnessResetButton);

    // Top row.
    suggestAStartCaption.setBounds (layout.suggestAStartCaption);
    suggestAStartCaption.setFont (UiFonts::makeFont (textStyles.captionFace, 11.8f * s, 0.02f));
    abLabelA.setBounds (layout.abLabelA);
    abLabelSeparator.setBounds (layout.abLabelSeparator);
    abLabelB.setBounds (layout.abLabelB);
    // Runs after the three labels are placed, so the A/B labels refresh inside their new bounds.
    refreshAbLabels();
    uiScaleChooser.setScale (s);
    uiScaleChooser.setBounds (layout.uiScaleChooser);
    uiScaleCaption.setVisible (false);   // the chooser draws its own prefix

    // Footer fonts.
    stereoLinkControl.setScale (s);
    oversamplingChooser.setScale (s);
    ditherChooser.setScale (s);

    // Both footer toggles get the same scaled regular font, 11 points at scale 1.
    for (auto* toggle : { &matchGainToggle, &truePeakAwareToggle })
    {
        toggle->setScale (s);
        toggle->font = UiFonts::makeFont (textStyles.regularFace, 11.0f * s, -0.002f);
    }

    oneToOneToggle.setScale (s);
    // The 1:1 colours are set again on each layout, matching the other footer toggles.
    oneToOneToggle.onColour = juce::Colours::white;
    oneToOneToggle.offColour = juce::Colour (142, 142, 142);

    // Footer row.
    stereoLinkControl.setBounds (layout.stereoLinkControl);
    // Set before resized so the new drag reference is used when the control lays itself out.
    stereoLinkControl.dragReferenceHeight = layout.stereoLinkDragReferenceHeight;
    stereoLinkControl.resized();
    truePeakAwareToggle.setBounds (layout.truePeakAwareToggle);
    matchGainToggle.setBounds (layout.matchGainToggle);
    // Both the MATCH GAIN and 1:1 toggles use the same text offset from the layout, which keeps
    // the footer text in line.
    matchGainToggle.textTopOffset = (float) layout.footerTextTopOffset;
    ditherChooser.setBounds (layout.ditherChooser);
    oversamplingChooser.setBounds (layout.oversamplingChooser);
    oneToOneToggle.setBounds (layout.oneToOneToggle);
    oneToOneToggle.textTopOffset = (float) layout.footerTextTopOffset;

    assistantPanel.setScale (s);
    // The assistant panel covers the whole panel.
    assistantPanel.setBounds (getLocalBounds());

    // Presets bar.
    presetsCaption.setBounds (layout.presetsCaption);
    presetNameLabel.setBounds (layout.presetNameLabel);
    presetAuthorLabel.setBounds (layout.presetAuthorLabel);
    presetsCaption.setFont (UiFonts::makeFont (textStyles.presetFace, 13.0f * s));
    presetNameLabel.setFont (UiFonts::makeFont (textStyles.presetFace, 13.0f * s));
    presetAuthorLabel.setFont (UiFonts::makeFont (textStyles.authorFace, 11.54f * s));
    presetPreviousButton.setScale (s);
    presetNextButton.setScale (s);
    // The fixed image sizes are set before the bounds so the arrow art fits the new layout.
    presetPreviousButton.fixedImageWidth = layout.presetPreviousImageSize.x;
    presetPreviousButton.fixedImageHeight = layout.presetPreviousImageSize.y;
    presetNextButton.fixedImageWidth = layout.presetNextImageSize.x;
    presetNextButton.fixedImageHeight = layout.presetNextImageSize.y;
    presetPreviousButton.setBounds (layout.presetPreviousButton);
    presetNextButton.setBounds (layout.presetNextButton);
    presetPreviousButton.repaint();
    presetNextButton.repaint();
    presetNameButton.setBounds (layout.presetNameButton);

    // The settings panel exists only once it has been made, and it then covers the whole panel.
    if (settingsPanel != nullptr)
    {
        settingsPanel->setBounds (getLocalBounds());
        settingsPanel->setScale (s);
    }

    // Every hot spot, those brought forward above included.
    for (size_t i = 0; i < hotSpots.size(); ++i)
        hotSpots[i].setBounds (layout.hotSpots[i]);

    // Stacking, bottom to top: the art's hot spots, the update link, the top row, the footer.
    using H = MainPanelLayout;
    // Raised first, these art hot spots sit lowest of the controls placed from here on.
    for (auto index : { H::inputMeters, H::outputMeters, H::shortTerm, H::integrated, H::truePeak, H::loudnessTextBox,
                        H::driveMeter, H::limiter, H::presetSelector, H::logo, H::versionArea })
        hotSpots[index].toFront (false);

    // The update link sits above the art hot spots so its click reaches mouseDown.
    updateStatusLabel.toFront (false);

    // The top-row hot spots go above the update link.
    for (auto index : { H::suggestAStart, H::abSwitch, H::bypass, H::settingsMenu, H::tooltips, H::presetMenuIcon })
        hotSpots[index].toFront (false);

    // The stereo link control starts the footer layer, with the rest of the footer raised above
    // it.
    stereoLinkControl.toFront (false);

    // The footer toggles, choosers and their hot spots come next, ending with the preset arrows.
    for (auto* footer : std::initializer_list<juce::Component*> { &truePeakAwareToggle, &matchGainToggle, &ditherChooser,
                                                                   &oversamplingChooser, &oneToOneToggle,
                                                                   &hotSpots[H::oversampling], &hotSpots[H::dither],
                                                                   &presetPreviousButton, &presetNextButton })
        footer->toFront (false);

    // The tooltip panel above all of those.
    tooltipPanel.setBounds (layout.tooltipPanel);
    // The tooltip panel goes above all the controls raised so far.
    tooltipPanel.toFront (false);
    tooltipPanel.setScale (s);
    tooltipPanel.setAreas (layout.tooltipPanelArea, layout.tooltipTextArea);

    // The preset arrows' hot spots lie above the tooltip panel.
    hotSpots[H::presetPrevious].toFront (true);
    // Unlike the other calls, both preset-arrow hot spots also ask for keyboard focus as they come
    // to the front.
    hotSpots[H::presetNext].toFront (true);

    // An open bypass veil covers everything but the tooltip panel.
    if (bypassOverlay.isVisible())
    {
        // The tooltip panel is raised again so the veil does not hide it.
        bypassOverlay.toFront (false);
        tooltipPanel.toFront (false);
    }

    // An open sheet (settings, "Suggest A Start") stays above it all.
    keepOpenSheetsInFront (true);
}

//==============================================================================
juce::Rectangle<int> MainComponentLumora::getUnitBaseBounds() const
{
    // Returns the base-art rectangle at the current scale, using both base images.
    return MainPanelLayout::getUnitBaseBounds (getScale(), panelImages.unitBase, panelImages.unitBaseAlt);
}

MainPanelLayout::ReleaseLayout MainComponentLumora::getReleaseLayout() const
{
    // Gives the release-area layout at the current scale.
    return MainPanelLayout::getReleaseLayout (getScale(), processor.guiImages);
}

juce::Rectangle<int> MainComponentLumora::getLogoBounds() const
{
    // Gives the logo rectangle at the current scale.
    return MainPanelLayout::getLogoBounds (getScale(), processor.guiImages);
}
