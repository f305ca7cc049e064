#include "MainComponentLumora.h"
#include "CorvaneAudioProcessorEditor.h"
#include "UiFonts.h"
#include "panels/SettingsComponent.h"
#include "processor/CorvaneAudioProcessor.h"

void MainComponentLumora::resized()
{
    const auto s = getScale();
    layout = MainPanelLayout::compute (s, getWidth(), getHeight(),
                                       { processor.guiImages, panelImages.unitBase, panelImages.unitBaseAlt });

    // 1. presetWindow (when it exists): setScale (s, getPhysicalPixelScale (editor))
    // 2. inputControl, outputControl: setScale (s), bounds layout.inputControl / layout.outputControl
    // 3. modeSelector: scale, laid out again when it changed
    // 4. releaseDownButton, releaseControl, releaseUpButton: layout.releaseDownButton / releaseControl / releaseUpButton, setScale (s)
    // 5. gainReductionDisplay: layout.gainReductionDisplay, setScale (s), to the front
    // 6. gainReductionLights: layout.gainReductionLights, setScale (s)
    // 7. modeSelector: artOffsetY layout.modeSelectorArtOffsetY, bounds layout.modeSelector
    // 8. hitTestLimitY of gainReductionLights and gainReductionDisplay
    // 9. To the front: gainReductionDisplay, gainReductionLights, hot spot "vantrel", releaseDownButton, releaseControl, releaseUpButton
    // 10. balanceKnob, softSatKnob (layout offset): bounds, setScale (s), setBypassedLook; type buttons' forced-off look
    // 11. softSatTypeA/B/CButton: bounds, setScale (s), hit-test insets (A: R(14), R(6), R(6), R(6)); to the front
    // 12. softSatTypeDownButton, softSatTypeUpButton: bounds, setScale (s); to the front: down, up, A, B, C
    // 13. hot spots "softSatType" and "vantrel"; "softSatType" to the front
    // 14. weightKnob, widthKnob: bounds, setScale (s), setBypassedLook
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

    // 22. Footer fonts: stereoLinkControl, choosers, toggles (RethinkSansRegular 11 x s, kerning -0.002), oneToOneToggle
    // 23. Footer row: stereoLinkControl (drag reference height), truePeakAwareToggle, matchGainToggle,
    //     ditherChooser, oversamplingChooser, oneToOneToggle (text top offset), hot spots "dither", "oversampling"
    // 24.
    assistantPanel.setScale (s);
    assistantPanel.setBounds (getLocalBounds());

    // 25. Preset area.
    presetsCaption.setBounds (layout.presetsCaption);
    presetNameLabel.setBounds (layout.presetNameLabel);
    presetAuthorLabel.setBounds (layout.presetAuthorLabel);
    presetsCaption.setFont (UiFonts::makeFont (textStyles.presetFace, 13.0f * s));
    presetNameLabel.setFont (UiFonts::makeFont (textStyles.presetFace, 13.0f * s));
    presetAuthorLabel.setFont (UiFonts::makeFont (textStyles.authorFace, 11.54f * s));
    // presetPreviousButton, presetNextButton: setScale (s), fixed image sizes, bounds; hot spots 9 and 10
    presetNameButton.setBounds (layout.presetNameButton);

    // 26.
    if (settingsPanel != nullptr)
    {
        settingsPanel->setBounds (getLocalBounds());
        settingsPanel->setScale (s);
    }
    // 27-29. Hot spots over the painted art, the icon row and "Suggest A Start": layout.hotSpots
    // 30. To the front: the art hot spots, then the update status, the top-row hot spots, the footer
    //     controls, the chooser hot spots and the preset arrows.
    updateStatusLabel.toFront (false);
    // 31. tooltipPanel: layout.tooltipPanel, to the front, setScale (s), setAreas (layout.tooltipPanelArea, layout.tooltipTextArea)
    // 32. Hot spots 9 and 10 to the front, taking focus
    // 33. When bypassOverlay is visible: it, then tooltipPanel, to the front
    // 34.
    if (settingsPanel != nullptr && settingsPanel->isVisible())
        settingsPanel->toFront (true);
}
