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
    // 3.
    if (modeSelector.scale != s)
    {
        modeSelector.scale = s;
        modeSelector.resized();
    }

    // 4. releaseDownButton, releaseControl, releaseUpButton: layout.releaseDownButton / releaseControl / releaseUpButton, setScale (s)

    // 5, 6.
    gainReductionDisplay.setBounds (layout.gainReductionDisplay);
    gainReductionDisplay.setScale (s);
    gainReductionDisplay.toFront (false);
    gainReductionLights.setBounds (layout.gainReductionLights);
    gainReductionLights.setScale (s);

    // 7. The selector's art is placed in panel coordinates, less its own top.
    modeSelector.scale = s;
    modeSelector.artOffsetY = layout.modeSelectorArtOffsetY;
    modeSelector.resized();
    modeSelector.setBounds (layout.modeSelector);

    // 8. From the selector's top edge downwards, clicks fall through the two views to it.
    gainReductionLights.hitTestLimitY = layout.gainReductionLightsHitTestLimitY;
    gainReductionDisplay.hitTestLimitY = layout.gainReductionDisplayHitTestLimitY;

    // 9. (then releaseDownButton, releaseControl, releaseUpButton)
    gainReductionDisplay.toFront (false);
    gainReductionLights.toFront (false);
    hotSpots[MainPanelLayout::vantrel].toFront (false);
    // 10. balanceKnob, softSatKnob (layout offset): bounds, setScale (s), setBypassedLook; type buttons' forced-off look
    // 11. softSatTypeA/B/CButton: bounds, setScale (s), hit-test insets (A: R(14), R(6), R(6), R(6)); to the front
    // 12. softSatTypeDownButton, softSatTypeUpButton: bounds, setScale (s); to the front: down, up, A, B, C
    // 13. (the hot spots' bounds are set with the others below)
    hotSpots[MainPanelLayout::softSatType].toFront (false);
    // 14. weightKnob, widthKnob: bounds, setScale (s), setBypassedLook
    // 15.
    bypassButton.iconScale = settingsButton.iconScale = tooltipsToggle.iconScale = presetMenuButton.iconScale = s;
    bypassButton.setBounds (layout.bypassButton);
    settingsButton.setBounds (layout.settingsButton);
    tooltipsToggle.setBounds (layout.tooltipsToggle);
    presetMenuButton.setBounds (layout.presetMenuButton);

    // 16.
    bypassOverlay.setBounds (layout.fullPanel);

    // 17. Over the maker's mark, to the bottom right corner.
    versionButton.setBounds (layout.versionButton);

    // 18.
    submarkPopup.setBounds (layout.fullPanel);

    if (submarkPopup.scale != s)
    {
        submarkPopup.scale = s;
        submarkPopup.repaint();
    }

    // 19.
    updateStatusLabel.setBounds (layout.updateStatusLabel);
    updateStatusLabel.setFont (UiFonts::makeFont (textStyles.captionFace, 11.8f * s, 0.02f));

    // 20.
    loudnessResetButton.setBounds (layout.loudnessResetButton);

    // 21. Top row.
    suggestAStartCaption.setBounds (layout.suggestAStartCaption);
    suggestAStartCaption.setFont (UiFonts::makeFont (textStyles.captionFace, 11.8f * s, 0.02f));
    abLabelA.setBounds (layout.abLabelA);
    abLabelSeparator.setBounds (layout.abLabelSeparator);
    abLabelB.setBounds (layout.abLabelB);
    // refreshAbLabels
    uiScaleChooser.setScale (s);
    uiScaleChooser.setBounds (layout.uiScaleChooser);
    uiScaleCaption.setVisible (false);   // the chooser draws its own prefix

    // 22. Footer fonts (stereoLinkControl: setScale (s)).
    oversamplingChooser.setScale (s);
    ditherChooser.setScale (s);

    for (auto* toggle : { &matchGainToggle, &truePeakAwareToggle })
    {
        toggle->setScale (s);
        toggle->font = UiFonts::makeFont (textStyles.regularFace, 11.0f * s, -0.002f);
    }

    oneToOneToggle.setScale (s);
    oneToOneToggle.onColour = juce::Colours::white;
    oneToOneToggle.offColour = juce::Colour (142, 142, 142);

    // 23. Footer row (stereoLinkControl: bounds and drag reference height, then its layout).
    truePeakAwareToggle.setBounds (layout.truePeakAwareToggle);
    matchGainToggle.setBounds (layout.matchGainToggle);
    matchGainToggle.textTopOffset = (float) layout.footerTextTopOffset;
    ditherChooser.setBounds (layout.ditherChooser);
    oversamplingChooser.setBounds (layout.oversamplingChooser);
    oneToOneToggle.setBounds (layout.oneToOneToggle);
    oneToOneToggle.textTopOffset = (float) layout.footerTextTopOffset;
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
    presetPreviousButton.setScale (s);
    presetNextButton.setScale (s);
    presetPreviousButton.fixedImageWidth = layout.presetPreviousImageSize.x;
    presetPreviousButton.fixedImageHeight = layout.presetPreviousImageSize.y;
    presetNextButton.fixedImageWidth = layout.presetNextImageSize.x;
    presetNextButton.fixedImageHeight = layout.presetNextImageSize.y;
    presetPreviousButton.setBounds (layout.presetPreviousButton);
    presetNextButton.setBounds (layout.presetNextButton);
    presetPreviousButton.repaint();
    presetNextButton.repaint();
    presetNameButton.setBounds (layout.presetNameButton);

    // 26.
    if (settingsPanel != nullptr)
    {
        settingsPanel->setBounds (getLocalBounds());
        settingsPanel->setScale (s);
    }

    // 27-29 (and the hot spots placed by earlier steps).
    for (size_t i = 0; i < hotSpots.size(); ++i)
        hotSpots[i].setBounds (layout.hotSpots[i]);

    // 30.
    using H = MainPanelLayout;
    for (auto index : { H::inputMeters, H::outputMeters, H::shortTerm, H::integrated, H::truePeak, H::loudnessTextBox,
                        H::driveMeter, H::limiter, H::presetSelector, H::logo, H::versionArea })
        hotSpots[index].toFront (false);

    updateStatusLabel.toFront (false);

    for (auto index : { H::suggestAStart, H::abSwitch, H::bypass, H::settingsMenu, H::tooltips, H::presetMenuIcon })
        hotSpots[index].toFront (false);

    // (stereoLinkControl first)
    for (auto* footer : std::initializer_list<juce::Component*> { &truePeakAwareToggle, &matchGainToggle, &ditherChooser,
                                                                   &oversamplingChooser, &oneToOneToggle,
                                                                   &hotSpots[H::oversampling], &hotSpots[H::dither],
                                                                   &presetPreviousButton, &presetNextButton })
        footer->toFront (false);

    // 31. tooltipPanel: layout.tooltipPanel, to the front, setScale (s), setAreas (layout.tooltipPanelArea, layout.tooltipTextArea)

    // 32.
    hotSpots[H::presetPrevious].toFront (true);
    hotSpots[H::presetNext].toFront (true);

    // 33. (then tooltipPanel)
    if (bypassOverlay.isVisible())
        bypassOverlay.toFront (false);

    // 34.
    if (settingsPanel != nullptr && settingsPanel->isVisible())
        settingsPanel->toFront (true);
}
