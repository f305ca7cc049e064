#include "MainComponentLumora.h"
#include "CorvaneAudioProcessorEditor.h"
#include "UiFonts.h"
#include "processor/CorvaneAudioProcessor.h"

void MainComponentLumora::resized()
{
    const auto s = getScale();
    layout = MainPanelLayout::compute (s, getWidth(), getHeight(),
                                       { processor.guiImages, panelImages.unitBase, panelImages.unitBaseAlt });

    // 1. presetWindow (when it exists): setScale (s, getPhysicalPixelScale (editor))
    // 2.
    inputControl.setScale (s);
    inputControl.setBounds (layout.inputControl);
    outputControl.setScale (s);
    outputControl.setBounds (layout.outputControl);

    // 3. modeSelector: scale, laid out again when it changed
    // 4.
    const auto placeButton = [s] (SoftSatModeButton& button, juce::Rectangle<int> bounds)
    {
        button.setBounds (bounds);
        button.setScale (s);
    };

    placeButton (releaseDownButton, layout.releaseDownButton);
    releaseControl.setBounds (layout.releaseControl);
    releaseControl.setScale (s);
    placeButton (releaseUpButton, layout.releaseUpButton);

    // 5. gainReductionDisplay: layout.gainReductionDisplay, setScale (s), to the front
    // 6. gainReductionLights: layout.gainReductionLights, setScale (s)
    // 7. modeSelector: artOffsetY layout.modeSelectorArtOffsetY, bounds layout.modeSelector
    // 8. hitTestLimitY of gainReductionLights and gainReductionDisplay
    // 9. To the front: gainReductionDisplay, gainReductionLights, hot spot "vantrel", then the release controls.
    releaseDownButton.toFront (false);
    releaseControl.toFront (false);
    releaseUpButton.toFront (false);

    // 10.
    const auto isBypassed = [this] (const char* id) { return getParameterValue (id) > 0.5f; };
    balanceKnob.setBounds (layout.balanceKnob);
    balanceKnob.setScale (s);
    balanceKnob.setBypassedLook (isBypassed ("balanceBypassed"));
    softSatKnob.setBounds (layout.softSatKnob);
    softSatKnob.setLayoutOffset (layout.softSatKnobLayoutOffset.x, layout.softSatKnobLayoutOffset.y);
    softSatKnob.setScale (s);
    softSatKnob.setBypassedLook (isBypassed ("softSatBypassed"));
    setSoftSatTypeButtonsForcedOff (isBypassed ("softSatBypassed"));

    // 11.
    const auto R = [s] (float v) { return juce::roundToInt (v * s); };
    placeButton (softSatTypeAButton, layout.softSatTypeAButton);
    softSatTypeAButton.hitInsetTop = R (14.0f);
    softSatTypeAButton.hitInsetLeft = softSatTypeAButton.hitInsetBottom = softSatTypeAButton.hitInsetRight = R (6.0f);
    placeButton (softSatTypeBButton, layout.softSatTypeBButton);
    placeButton (softSatTypeCButton, layout.softSatTypeCButton);

    // 12.
    placeButton (softSatTypeDownButton, layout.softSatTypeDownButton);
    placeButton (softSatTypeUpButton, layout.softSatTypeUpButton);

    for (auto* button : { &softSatTypeDownButton, &softSatTypeUpButton, &softSatTypeAButton, &softSatTypeBButton, &softSatTypeCButton })
        button->toFront (false);

    // 13. hot spots "softSatType" and "vantrel"; "softSatType" to the front

    // 14.
    weightKnob.setBounds (layout.weightKnob);
    weightKnob.setScale (s);
    weightKnob.setBypassedLook (isBypassed ("weightBypassed"));
    widthKnob.setBounds (layout.widthKnob);
    widthKnob.setScale (s);
    widthKnob.setBypassedLook (isBypassed ("widthBypassed"));

    // The module names, drawn only when a knob's caption art is missing.
    const std::pair<KnobLumora*, const char*> captions[] = { { &balanceKnob, "Balance" }, { &softSatKnob, "Soft Saturation" },
                                                             { &weightKnob, "Weight" }, { &widthKnob, "Width" } };

    for (const auto& [knob, caption] : captions)
    {
        if (knob->captionText != caption)
        {
            knob->captionText = caption;
            knob->repaint();
        }
    }
    // 15. bypassButton, settingsButton, tooltipsToggle, presetMenuButton: iconScale s, bounds
    // 16. bypassOverlay: the whole panel

    // 17. Over the maker's mark, to the bottom right corner.
    versionButton.setBounds (layout.versionButton);

    // 18. submarkPopup: the whole panel, scale s

    // 19.
    updateStatusLabel.setBounds (layout.updateStatusLabel);
    updateStatusLabel.setFont (UiFonts::makeFont (textStyles.captionFace, 11.8f * s, 0.02f));

    // 20. loudnessResetButton: layout.loudnessResetButton

    // 21. Top row.
    suggestAStartCaption.setBounds (layout.suggestAStartCaption);
    suggestAStartCaption.setFont (UiFonts::makeFont (textStyles.captionFace, 11.8f * s, 0.02f));
    abLabelA.setBounds (layout.abLabelA);
    abLabelSeparator.setBounds (layout.abLabelSeparator);
    abLabelB.setBounds (layout.abLabelB);
    // refreshAbLabels; uiScaleChooser: setScale (s), bounds layout.uiScaleChooser
    uiScaleCaption.setVisible (false);   // the chooser draws its own prefix

    // 22. Footer fonts: stereoLinkControl, then the choosers, toggles (RethinkSansRegular 11 x s, kerning -0.002), oneToOneToggle
    stereoLinkControl.setScale (s);

    // 23. Footer row: stereoLinkControl (drag reference height), truePeakAwareToggle, matchGainToggle,
    //     ditherChooser, oversamplingChooser, oneToOneToggle (text top offset), hot spots "dither", "oversampling"
    stereoLinkControl.setBounds (layout.stereoLinkControl);
    stereoLinkControl.dragReferenceHeight = layout.stereoLinkDragReferenceHeight;
    stereoLinkControl.resized();
    // 24. assistantPanel: setScale (s), the whole panel

    // 25. Preset area.
    presetsCaption.setBounds (layout.presetsCaption);
    presetNameLabel.setBounds (layout.presetNameLabel);
    presetAuthorLabel.setBounds (layout.presetAuthorLabel);
    presetsCaption.setFont (UiFonts::makeFont (textStyles.presetFace, 13.0f * s));
    presetNameLabel.setFont (UiFonts::makeFont (textStyles.presetFace, 13.0f * s));
    presetAuthorLabel.setFont (UiFonts::makeFont (textStyles.authorFace, 11.54f * s));
    // presetPreviousButton, presetNextButton: setScale (s), fixed image sizes, bounds; hot spots 9 and 10
    presetNameButton.setBounds (layout.presetNameButton);

    // 26. settingsPanel (when it exists): the whole panel, setScale (s)
    // 27-29. Hot spots over the painted art, the icon row and "Suggest A Start": layout.hotSpots
    // 30. To the front: the art hot spots, then the update status, the top-row hot spots, the footer
    //     controls, the chooser hot spots and the preset arrows.
    updateStatusLabel.toFront (false);
    // ... the top-row hot spots; then the footer controls:
    stereoLinkControl.toFront (false);
    // 31.
    tooltipPanel.setBounds (layout.tooltipPanel);
    tooltipPanel.toFront (false);
    tooltipPanel.setScale (s);
    tooltipPanel.setAreas (layout.tooltipPanelArea, layout.tooltipTextArea);

    // 32. Hot spots 9 and 10 to the front, taking focus
    // 33. When bypassOverlay is visible: it, then tooltipPanel, to the front
    // 34. When settingsPanel is visible: to the front, taking focus
}
