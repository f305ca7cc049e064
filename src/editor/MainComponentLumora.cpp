#include "MainComponentLumora.h"
#include "CorvaneAudioProcessorEditor.h"
#include "ScaledImages.h"
#include "UiFonts.h"
#include "UiScale.h"
#include "panels/SettingsComponent.h"
#include "controls/UnitColourState.h"
#include "processor/CorvaneAudioProcessor.h"

#include <memory>
#include <thread>

namespace
{
    const juce::Colour captionGrey (230, 230, 230);
    const juce::Identifier unitBaseAltProperty ("unitBaseAltActive");

    void styleCaption (juce::Label& label, const juce::String& text, juce::Justification justification)
    {
        label.setText (text, juce::dontSendNotification);
        label.setJustificationType (justification);
        label.setBorderSize ({});
        label.setEditable (false);
        label.setColour (juce::Label::textColourId, captionGrey);
        label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    }
}

bool readDefaultUnitBaseAltOn (CorvaneAudioProcessor& processor)
{
    return readDefaultUnitBaseAltOn (processor.analytics.getSettings());
}

//==============================================================================
MainComponentLumora::MainComponentLumora (CorvaneAudioProcessor& p, juce::AudioProcessorValueTreeState& s,
                                          CorvaneAudioProcessorEditor& e)
    : processor (p), state (s), editor (e),
      balanceKnob (p.knobStrip, p.lightStrip), softSatKnob (p.knobStrip, p.lightStrip),
      weightKnob (p.knobStrip, p.lightStrip), widthKnob (p.knobStrip, p.lightStrip)
{
    setOpaque (true);

    // Every later reader of the unit colour finds a value, and the colour travels with the project.
    if (! state.state.hasProperty (unitBaseAltProperty))
        state.state.setProperty (unitBaseAltProperty, readDefaultUnitBaseAltOn (processor), nullptr);

    textStyles.captionFace = UiFonts::makeTypeface ("RethinkSansExtraBold_ttf");
    textStyles.panelFace = UiFonts::makeTypeface ("InterTightRegular_ttf");
    textStyles.digitFace = UiFonts::makeTypeface ("AlteHaasGroteskBold_ttf");
    textStyles.presetFace = UiFonts::makeTypeface ("RethinkSansBold_ttf");
    textStyles.regularFace = UiFonts::makeTypeface ("RethinkSansRegular_ttf");
    textStyles.authorFace = UiFonts::makeTypeface ("InterTightLightItalic_ttf");

    const auto& art = processor.guiImages;
    panelImages = { art.backgroundBlur4xSizeV10_png, processor.unitBase, processor.unitBaseAlt,
                    art.limiterTextBoxImage4xSizeV1_png, art.releaseTextBoxImage4xSizeV1_png,
                    art.releaseLeftArrow4xSizeV1_png, art.releaseRightArrow4xSizeV1_png, art.modeTextBox4xSizeV1_png,
                    art.GainReductionNumberGuidesTextBoxImageV2_png, art.GainReductionNumberGuidesTextBoxImageAltV1_png,
                    art.logoEngaged4xSizeV4_png, art.logoDisengaged4xSizeV4_png, art.logoEngagedAlt4xSizeV3_png,
                    art.logoDisengagedAlt4xSizeV3_png, art.OrvikLumoraSubmarkButton4xSizeV2_png,
                    art.inputArrow4xSizeV1_png, art.outputArrow4xSizeV1_png, art.suggestAStartIcon4xSizeV1_png };
    settingsButton.icon = art.settingsIconDoubleSized_png;
    presetPreviousButton.image = art.releaseLeftArrow4xSizeV1_png;
    presetNextButton.image = art.releaseRightArrow4xSizeV1_png;

    //==============================================================================
    // Children, in the order they are added (later ones lie on top).
    // 1, 2
    for (auto* control : { &inputControl, &outputControl })
    {
        control->valueBox.slider.addListener (this);
        addAndMakeVisible (*control);
    }

    inputAttachment = std::make_unique<SliderAttachment> (state, "threshold", inputControl.valueBox.slider);
    outputAttachment = std::make_unique<SliderAttachment> (state, "output", outputControl.valueBox.slider);

    // 3: a chosen mode marks the preset at once, before the bound parameter follows.
    modeSelector.onModeChanged = [this] { markPresetModified(); };
    modeSelector.setModeImages (art.modeLeftArrow4xSizeV1_png, art.modeRightArrow4xSizeV1_png,
                                art.cleanModeTextEngaged4xSizeV3_png, art.cleanModeTextDisengaged4xSizeV3_png,
                                art.openModeTextEngaged4xSizeV3_png, art.openModeTextDisengaged4xSizeV3_png,
                                art.vividModeTextEngaged4xSizeV3_png, art.vividModeTextDisengaged4xSizeV3_png,
                                art.vibrantModeTextEngaged4xSizeV3_png, art.vibrantModeTextDisengaged4xSizeV3_png,
                                art.hotModeTextEngaged4xSizeV3_png, art.hotModeTextDisengaged4xSizeV3_png,
                                art.strikingModeTextEngaged4xSizeV2_png, art.strikingModeTextDisengaged4xSizeV3_png);
    addAndMakeVisible (modeSelector);

    // 4, 5
    addAndMakeVisible (gainReductionDisplay);
    addAndMakeVisible (gainReductionLights);

    // 6: an invisible drag and edit area over the release value the panel paints itself.
    releaseControl.decimals = 1;
    releaseControl.fixedText = true;
    releaseControl.valueLabel.setJustificationType (juce::Justification::centred);
    releaseControl.valueLabel.setVisible (false);
    releaseControl.dragSensitivity = 0.0078125f;
    releaseControl.slider.onValueChange = [this] { repaint(); }; // onReleaseChanged
    addAndMakeVisible (releaseControl);
    releaseAttachment = std::make_unique<SliderAttachment> (state, "release", releaseControl.slider);
    releaseControl.resized();

    // 7, 8
    for (auto* button : { &releaseDownButton, &releaseUpButton })
    {
        button->setButtonText ({});
        button->addListener (this);
        addAndMakeVisible (*button);
    }

    // 9-12
    for (auto* knob : getKnobs())
    {
        knob->setRange (0.0, 10.0);
        addAndMakeVisible (*knob);
    }

    balanceAttachment = std::make_unique<SliderAttachment> (state, "balance", balanceKnob.slider);
    softSatAttachment = std::make_unique<SliderAttachment> (state, "softSat", softSatKnob.slider);
    weightAttachment = std::make_unique<SliderAttachment> (state, "weight", weightKnob.slider);
    widthAttachment = std::make_unique<SliderAttachment> (state, "width", widthKnob.slider);

    // The unit colour is settled before the rest is added.
    unitBaseAltActive = isUnitBaseAltActive();
    applyUnitImages (unitBaseAltActive);
    setUnitColourOfViews (unitBaseAltActive);

    // 13-17
    {
        softSatTypeDownButton.setButtonText ({});
        softSatTypeUpButton.setButtonText ({});
        const std::tuple<SoftSatModeButton&, juce::Image, juce::Image> typeArt[] =
        {
            { softSatTypeAButton, art.SoftSaturationTypeAEngaged4xSizeV1_png, art.SoftSaturationTypeADisengaged4xSizeV1_png },
            { softSatTypeBButton, art.SoftSaturationTypeBEngaged4xSizeV1_png, art.SoftSaturationTypeBDisengaged4xSizeV1_png },
            { softSatTypeCButton, art.SoftSaturationTypeCEngaged4xSizeV1_png, art.SoftSaturationTypeCDisengaged4xSizeV1_png },
        };

        for (auto& [button, onImage, offImage] : typeArt)
        {
            button.onImage = onImage;
            button.offImage = offImage;
        }

        softSatTypeAButton.setToggleState (true, juce::dontSendNotification);

        for (auto* button : { &softSatTypeDownButton, &softSatTypeAButton, &softSatTypeBButton,
                              &softSatTypeCButton, &softSatTypeUpButton })
        {
            button->addListener (this);
            addAndMakeVisible (*button);
        }
    }

    // 18: the hidden chooser behind the soft-saturation type buttons.
    softSatModeBox.setEditableText (false);
    softSatModeBox.setJustificationType (juce::Justification::centred);
    softSatModeBox.setTextWhenNothingSelected ({});
    softSatModeBox.setTextWhenNoChoicesAvailable ("(no choices)");
    softSatModeBox.addItemList ({ "A", "B", "C" }, 1);
    softSatModeBox.onChange = [this] { updateSoftSatTypeButtons(); }; // onSoftSatTypeChanged
    addChildComponent (softSatModeBox);
    softSatModeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, "softSatMode", softSatModeBox);
    updateSoftSatTypeButtons();

    // 19
    styleCaption (suggestAStartCaption, "Suggest A Start", juce::Justification::topLeft);
    suggestAStartCaption.setFont (UiFonts::makeFont (textStyles.captionFace, 11.8f, 0.02f));
    suggestAStartCaption.setInterceptsMouseClicks (true, false);
    suggestAStartCaption.addMouseListener (this, false);
    addAndMakeVisible (suggestAStartCaption);

    // 20-22: fonts follow the current A/B slot (refreshAbLabels).
    for (auto* label : { &abLabelA, &abLabelSeparator, &abLabelB })
    {
        styleCaption (*label, label == &abLabelA ? "A" : (label == &abLabelB ? "B" : "|"), juce::Justification::centredTop);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    refreshAbLabels();

    // 23
    addChildComponent (assistantPanel);
    hotSpots[(size_t) MainPanelLayout::suggestAStart].onClick = [this] { openAssistantPanel(); };

    // 24 (onChange: onUiScaleChosen)
    if (auto* settings = processor.analytics.getSettings())
    {
        const auto index = UiScale::nearestStepIndex ((float) settings->getDoubleValue ("pluginSizeScaler", 1.0));

        if (index < uiScaleChooser.choices.size())
            uiScaleChooser.selectedIndex = index;
    }

    uiScaleChooser.onChange = [this] (int index) { onUiScaleChosen (index); };
    addAndMakeVisible (uiScaleChooser);

    // 25
    stereoLinkControl.prefix = "STEREO LINK ";
    stereoLinkControl.suffix = "%";
    stereoLinkControl.dimAtZero = true;
    stereoLinkControl.dimColour = juce::Colours::white;
    stereoLinkControl.brightColour = juce::Colours::white;
    stereoLinkControl.dragSensitivity = 0.125f;
    addAndMakeVisible (stereoLinkControl);
    stereoLinkAttachment = std::make_unique<SliderAttachment> (state, "stereoLink", stereoLinkControl.slider);
    stereoLinkControl.resized();

    // 26: the chooser shows the parameter's choice; a choice is written back as one gesture.
    oversamplingChooser.onChange = [this] (int index) { setChoiceParameterIndex (state, "oversampling", index); };
    showParameterChoice (oversamplingChooser, "oversampling", 5);
    addAndMakeVisible (oversamplingChooser);

    // 27, 28
    for (auto* toggle : { &matchGainToggle, &truePeakAwareToggle })
    {
        toggle->setButtonText (toggle == &matchGainToggle ? "MATCH GAIN" : "TRUE PEAK AWARE");
        toggle->onColour = juce::Colours::white;
        toggle->offColour = juce::Colour (142, 142, 142);
        toggle->justification = juce::Justification::centredTop;
        toggle->addListener (this);
        addAndMakeVisible (*toggle);
    }

    // 29
    ditherChooser.onChange = [this] (int index) { setChoiceParameterIndex (state, "ditherMode", index); };
    showParameterChoice (ditherChooser, "ditherMode", 3);
    addAndMakeVisible (ditherChooser);

    // 30
    oneToOneToggle.setButtonText ("1:1");
    oneToOneToggle.addListener (this);
    addAndMakeVisible (oneToOneToggle);

    matchGainAttachment = std::make_unique<ButtonAttachment> (state, "matchGainButton", matchGainToggle);
    truePeakAwareAttachment = std::make_unique<ButtonAttachment> (state, "truePeakAware", truePeakAwareToggle);
    oneToOneAttachment = std::make_unique<ButtonAttachment> (state, "oneToOneButton", oneToOneToggle);

    // 31-33
    for (auto* label : { &presetsCaption, &presetNameLabel, &presetAuthorLabel })
    {
        styleCaption (*label, {}, juce::Justification::centredTop);
        label->setColour (juce::Label::textColourId, juce::Colours::white);
        label->setInterceptsMouseClicks (false, false);
        label->setFont (label == &presetAuthorLabel ? UiFonts::makeFont (textStyles.authorFace, 11.54f)
                                                    : UiFonts::makeFont (textStyles.presetFace, 13.0f));
        addAndMakeVisible (*label);
    }

    presetsCaption.setText ("Presets", juce::dontSendNotification);
    presetNameLabel.setText ("Fresh Start", juce::dontSendNotification);

    // 34
    presetNameButton.addListener (this);
    addAndMakeVisible (presetNameButton);

    // 35, 36
    for (auto* arrow : { &presetPreviousButton, &presetNextButton })
    {
        arrow->setInterceptsMouseClicks (true, false);
        arrow->addListener (this);
        addAndMakeVisible (*arrow);
    }

    refreshPresetLabels();

    // 37
    createSettingsPanel();

    // 38
    settingsButton.onColour = settingsButton.offColour = juce::Colours::transparentBlack;
    settingsButton.addListener (this);
    addAndMakeVisible (settingsButton);

    // 39
    tooltipsToggle.onImage = art.tooltipsIconEngaged4xSizeV1_png;
    tooltipsToggle.offImage = art.tooltipsIconDisengaged4xSizeV1_png;
    {
        auto* settings = processor.analytics.getSettings();
        tooltipsToggle.setToggleState (settings == nullptr || settings->getValue ("tooltipsEnabled", "true") == "true",
                                       juce::dontSendNotification);
    }
    tooltipsToggle.addListener (this);
    addAndMakeVisible (tooltipsToggle);

    // 40
    presetMenuButton.icon = art.presetMenuIcon4xSizeV1_png;
    presetMenuButton.addListener (this);
    addAndMakeVisible (presetMenuButton);

    // 41
    bypassButton.offImage = art.globalBypassDisengagedButton4xSizeV1_png;
    bypassButton.onImage = art.globalBypassEngagedButton4xSizeV1_png;
    bypassButton.onColour = bypassButton.offColour = juce::Colours::transparentBlack;
    bypassButton.addListener (this);
    addAndMakeVisible (bypassButton);
    bypassAttachment = std::make_unique<ButtonAttachment> (state, "globalBypassed", bypassButton);

    // 42 (onHoverTargetChanged keeps the veil, and the tooltip panel, in front)
    bypassOverlay.onClick = [this] { onBypassOverlayClicked(); };
    bypassOverlay.onHoverTargetChanged = [this]
    {
        bypassOverlay.toFront (false);
        tooltipPanel.toFront (false);
    };
    bypassOverlay.setInterceptsMouseClicks (false, false);
    addChildComponent (bypassOverlay);

    // 43
    submarkPopup.popUpImage = &processor.guiImages.orvikLumoraSubmarkPopUp4xSizeV1_png;
    submarkPopup.onClick = [this]
    {
        submarkPopup.setVisible (false);
        submarkPopup.setInterceptsMouseClicks (false, false);
        repaint();
    };
    submarkPopup.setInterceptsMouseClicks (true, true);
    addChildComponent (submarkPopup);

    // 44
    versionButton.setButtonText ({});
    versionButton.addListener (this);
    addAndMakeVisible (versionButton);

    // 45: the update status, a link when an update is offered.
    styleCaption (updateStatusLabel, "No Updates Available", juce::Justification::topLeft);
    updateStatusLabel.setFont (UiFonts::makeFont (textStyles.captionFace, 11.8f, 0.02f));
    updateStatusLabel.addMouseListener (this, false);
    addAndMakeVisible (updateStatusLabel);

    // 46
    styleCaption (uiScaleCaption, "UI Scale:", juce::Justification::topLeft);
    uiScaleCaption.setFont (UiFonts::makeFont (textStyles.captionFace, 11.8f));
    uiScaleCaption.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (uiScaleCaption);
    state.state.addListener (this);

    // 47: its text never shows; it lies over the loudness readouts.
    loudnessResetButton.onColour = loudnessResetButton.offColour = juce::Colours::transparentBlack;
    loudnessResetButton.addListener (this);
    addAndMakeVisible (loudnessResetButton);
    showBypassOverlay (bypassButton.getToggleState());

    // 48
    addAndMakeVisible (tooltipPanel);

    // 49-71
    {
        using H = MainPanelLayout;
        const std::pair<H::HotSpot, const char*> tooltipIds[] {
            { H::inputMeters, "inputMeters" }, { H::outputMeters, "outputMeters" }, { H::shortTerm, "shortTerm" },
            { H::integrated, "integrated" }, { H::truePeak, "truePeak" }, { H::loudnessTextBox, "loudnessTextBox" },
            { H::driveMeter, "driveMeter" }, { H::limiter, "limiter" }, { H::presetSelector, "presetSelector" },
            { H::versionArea, "versionArea" }, { H::suggestAStart, "suggestAStart" }, { H::softSatType, "softSatType" },
            { H::vantrel, "vantrel" }, { H::bypass, "bypass" }, { H::settingsMenu, "settingsMenu" },
            { H::tooltips, "tooltips" }, { H::presetMenuIcon, "presetMenuIcon" }, { H::oversampling, "oversampling" },
            { H::dither, "dither" }, { H::logo, "logo" }, { H::abSwitch, "abSwitch" } };

        for (auto [index, id] : tooltipIds)
            hotSpots[(size_t) index].tooltipId = id;

        const std::pair<H::HotSpot, juce::Component*> forwards[] {
            { H::shortTerm, &loudnessResetButton }, { H::integrated, &loudnessResetButton },
            { H::truePeak, &loudnessResetButton }, { H::loudnessTextBox, &loudnessResetButton },
            { H::presetSelector, &presetNameButton }, { H::vantrel, &modeSelector }, { H::bypass, &bypassButton },
            { H::settingsMenu, &settingsButton }, { H::tooltips, &tooltipsToggle }, { H::presetMenuIcon, &presetMenuButton },
            { H::oversampling, &oversamplingChooser }, { H::dither, &ditherChooser } };

        for (auto [index, target] : forwards)
            hotSpots[(size_t) index].forwardTarget = target;

        hotSpots[H::presetPrevious].onClick = [this] { selectPreviousPreset(); };
        hotSpots[H::presetNext].onClick = [this] { selectNextPreset(); };
        hotSpots[H::versionArea].onClick = [this] { versionButton.triggerClick(); };
        hotSpots[H::logo].onClick = [this] { setUnitBaseAltActive (! isUnitBaseAltActive()); };
        hotSpots[H::abSwitch].onMouseDown = [this] (const juce::MouseEvent& event) { abSwitchClicked (event.mods); };
        hotSpots[H::softSatType].findTarget = [this] (juce::Point<int> point) { return findSoftSatTypeButtonAt (point); };

        for (size_t i = 0; i < hotSpots.size(); ++i)
            if (i != (size_t) H::driveMeter || ! hideDriveLevel)
                addAndMakeVisible (hotSpots[i]);
            else
                addChildComponent (hotSpots[i]);
    }

    // Tooltip hooks and ids of the controls.
    const auto tooltipHook = [this] (bool show, const juce::String& id, int mode) { onTooltipRequest (show, id, mode); };
    inputControl.onTooltip = tooltipHook;
    inputControl.tooltipId = "threshold";
    inputControl.onValueDragged = [this] { repaintDynamicAreas(); }; // repaintInputArrow
    outputControl.onTooltip = tooltipHook;
    outputControl.tooltipId = "output";
    outputControl.onValueDragged = [this] { repaintDynamicAreas(); }; // repaintOutputArrow
    releaseControl.onTooltip = tooltipHook;
    releaseControl.tooltipId = "release";
    stereoLinkControl.onTooltip = tooltipHook;
    stereoLinkControl.tooltipId = "stereoLink";

    for (auto* knob : getKnobs())
        knob->onTooltip = tooltipHook;

    balanceKnob.tooltipId = "balance";
    softSatKnob.tooltipId = "softSat";
    weightKnob.tooltipId = "weight";
    widthKnob.tooltipId = "width";

    bypassButton.tooltipId = "bypass";
    modeSelector.tooltipId = "modeSelection";
    matchGainToggle.tooltipId = "matchGain";
    truePeakAwareToggle.tooltipId = "truePeakAware";
    oneToOneToggle.tooltipId = "oneToOne";
    oversamplingChooser.tooltipId = "oversampling";
    ditherChooser.tooltipId = "dither";
    loudnessResetButton.onTooltip = nullptr;
    loudnessResetButton.tooltipId = {};
    settingsButton.tooltipId = "settingsMenu";
    tooltipsToggle.tooltipId = "tooltips";
    presetMenuButton.tooltipId = "presetMenuIcon";
    gainReductionLights.forwardTarget = &modeSelector;
    gainReductionDisplay.tooltipId = "vantrel";
    gainReductionDisplay.forwardTarget = &modeSelector;
    uiScaleChooser.tooltipId = "uiScale";

    for (auto* hook : { &bypassButton.onTooltip, &modeSelector.onTooltip, &matchGainToggle.onTooltip,
                        &truePeakAwareToggle.onTooltip, &oneToOneToggle.onTooltip, &oversamplingChooser.onTooltip,
                        &ditherChooser.onTooltip, &settingsButton.onTooltip, &tooltipsToggle.onTooltip,
                        &presetMenuButton.onTooltip, &gainReductionLights.onTooltip, &gainReductionDisplay.onTooltip,
                        &uiScaleChooser.onTooltip })
        *hook = tooltipHook;

    // The hot spots over painted art report tooltips, except those over the meters, the drive level,
    // the limiter caption and the preset arrows.
    {
        using H = MainPanelLayout;
        const H::HotSpot silent[] { H::inputMeters, H::outputMeters, H::driveMeter, H::limiter, H::presetPrevious, H::presetNext };

        for (size_t i = 0; i < hotSpots.size(); ++i)
            if (std::find (std::begin (silent), std::end (silent), (H::HotSpot) i) == std::end (silent))
                hotSpots[i].onTooltip = tooltipHook;
    }

    // The knobs' caption art, offsets and bypass callbacks.
    {
        const struct { KnobLumora& knob; juce::Image caption, captionBypassed; juce::Point<int> offset, captionPosition;
                       const char* bypassID; } knobArt[] =
        {
            { balanceKnob, art.balanceModuleTextEngaged4xSizeV1_png, art.balanceModuleTextDisengaged4xSizeV1_png,
              { 95, 74 }, { 56, 300 }, "balanceBypassed" },
            { softSatKnob, art.softSaturationModuleTextEngaged4xSizeV1_png, art.softSaturationModuleTextDisengaged4xSizeV1_png,
              { 94, 71 }, { -23, 301 }, "softSatBypassed" },
            { weightKnob, art.weightModuleTextEngaged4xSizeV1_png, art.weightModuleTextDisengaged4xSizeV1_png,
              { 94, 71 }, { 75, 301 }, "weightBypassed" },
            { widthKnob, art.widthModuleTextEngaged4xSizeV1_png, art.widthModuleTextDisengaged4xSizeV1_png,
              { 93, 74 }, { 84, 298 }, "widthBypassed" },
        };

        for (const auto& k : knobArt)
        {
            k.knob.setCaptionImages (k.caption, k.captionBypassed);
            k.knob.setBypassLightsImage (art.RotaryLights4xSizeV1_Disengaged_png);
            k.knob.setKnobOffset (k.offset.x, k.offset.y);
            k.knob.setCaptionPosition (k.captionPosition.x, k.captionPosition.y);
            k.knob.onCtrlClick = [this, id = k.bypassID, knob = &k.knob] { toggleKnobBypass (id, *knob); };
        }

        const auto toggleSoftSatBypass = softSatKnob.onCtrlClick;

        for (auto* button : { &softSatTypeAButton, &softSatTypeBButton, &softSatTypeCButton })
            button->onCtrlClick = toggleSoftSatBypass;
    }

    tooltipPanel.setVisible (true);

    // The meters start from silence, not from peaks collected while no editor was open.
    processor.resetMeterPeaks();
    snapshotPresetParameters();
    startTimer (16);
}

MainComponentLumora::~MainComponentLumora()
{
    isBeingDestroyed.exchange (true);
    stopTimer();

    // A "Suggest A Start" run in progress is abandoned: its overrides never reach the parameters.
    processor.assistant.resetToIdle();

    state.state.removeListener (this);
    inputControl.valueBox.slider.removeListener (this);
    outputControl.valueBox.slider.removeListener (this);
    snapshotValues.clear();
    snapshotValues.minimiseStorageOverheads();
}

//==============================================================================
float MainComponentLumora::getScale() const
{
    return editor.uiScale;
}

float MainComponentLumora::getParameterValue (const char* parameterID) const
{
    if (auto* value = state.getRawParameterValue (parameterID))
        return value->load();

    return 0.0f;
}

bool MainComponentLumora::isGlobalBypassOn() const
{
    // The bypass button's toggle state, which its attachment keeps equal to the parameter.
    return getParameterValue ("globalBypassed") > 0.5f;
}

void MainComponentLumora::scaleChanged (float scale)
{
    scaledImageCache.clear();
    staticArt = {};
    const auto index = UiScale::nearestStepIndex (scale);

    if (index < uiScaleChooser.choices.size())
    {
        uiScaleChooser.selectedIndex = index;
        uiScaleChooser.repaint();
    }
}

void MainComponentLumora::setOpenGLActive (bool active)
{
    if (active == openGLActive)
        return;

    openGLActive = active;
    framePacer.resetRendererRefresh();
    scaledImageCache.clear();
    staticArt = {};
    gainReductionDisplay.setOpenGLActive (active);

    for (auto* knob : getKnobs())
        knob->setOpenGLActive (active);

    repaint();
}

bool MainComponentLumora::isUnitBaseAltActive() const
{
    return readUnitBaseAltActive (state.state, processor.analytics.getSettings());
}

void MainComponentLumora::applyUnitImages (bool alternative)
{
    processor.setUnitImageSet (alternative);
    panelImages.unitBase = processor.unitBase;
    panelImages.unitBaseAlt = processor.unitBaseAlt;
    staticArt = {};

    const auto& knobStrip = alternative && processor.knobStripAlt.isValid() ? processor.knobStripAlt : processor.knobStrip;
    const auto& lightStrip = alternative && processor.lightStripAlt.isValid() ? processor.lightStripAlt : processor.lightStrip;

    for (auto* knob : getKnobs())
        knob->setStripImages (knobStrip, lightStrip);
}

//==============================================================================
void MainComponentLumora::drawImageHighQuality (juce::Graphics& g, const juce::Image& image, int x, int y,
                                                int width, int height, juce::Graphics::ResamplingQuality quality,
                                                bool clearFaintPixels)
{
    if (width <= 0 || height <= 0 || image.isNull() || image.getWidth() < 1 || image.getHeight() < 1)
        return;

    auto drawDirectly = [&]
    {
        g.setImageResamplingQuality (quality);
        g.drawImage (image, x, y, width, height, 0, 0, image.getWidth(), image.getHeight());
    };

    if (! openGLActive || quality == juce::Graphics::lowResamplingQuality)
        return drawDirectly();

    // A child's peer is its top-level window's, so this is the scale of the window the panel is in.
    const auto physicalScale = getPhysicalPixelScale (*this);
    const auto targetWidth = juce::jmax (1, juce::roundToInt ((float) width * physicalScale));
    const auto targetHeight = juce::jmax (1, juce::roundToInt ((float) height * physicalScale));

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
    scaledImageCache.invalidateRendererCopies();

    if (auto* pixels = staticArt.getPixelData())
        pixels->sendDataChangeMessage();

    gainReductionDisplay.invalidateImageCaches();

    for (auto* knob : getKnobs())
        knob->invalidateImageCaches();

    repaint();
}

//==============================================================================
void MainComponentLumora::timerCallback()
{
    refreshTick (juce::Time::getMillisecondCounterHiRes());
}

void MainComponentLumora::refreshTick (double nowMs)
{
    const auto dt = framePacer.tick (nowMs);

    // isShowing asks the X server whether the window is minimised: only when the answer matters.
    if (openGLActive && framePacer.hasRendererRefreshWork (nowMs, dt) && isShowing()
        && framePacer.shouldRefreshRendererCopies (nowMs, dt))
        invalidateImageCaches();

    checkPresetModified();

    // The author line is read again once a minute (a preset file may have changed on disk).
    if (const auto parity = juce::Time::getCurrentTime().getMinutes() % 2; parity != lastMinuteParity)
    {
        lastMinuteParity = parity;
        refreshPresetLabels();
    }

    {
        juce::String status;
        {
            const std::lock_guard<std::mutex> lock (processor.updateChecker.statusMutex);
            status = processor.updateChecker.statusText;
        }

        if (status != updateStatusLabel.getText())
        {
            updateStatusLabel.setText (status, juce::dontSendNotification);
            updateStatusLabel.setColour (juce::Label::textColourId, captionGrey);
        }
    }

    // Bypass looks of the four knobs and the soft-saturation type buttons.
    for (const auto* id : moduleBypassIDs)
        if (state.getRawParameterValue (id) != nullptr)
            showModuleBypassLook (id, getParameterValue (id) > 0.5f);


    if (bypassButton.getToggleState() != bypassOverlay.isVisible())
    {
        showBypassOverlay (bypassButton.getToggleState());
        refreshHoverAfterBypassChange();
    }

    showParameterChoice (oversamplingChooser, "oversampling", 5);
    showParameterChoice (ditherChooser, "ditherMode", 3);

    {
        const bool matchGainOn = getParameterValue ("matchGainButton") >= 0.5f;
        // matchGainToggle toggle state = matchGainOn

        if (matchGainOn && ! matchGainWasOn)
            meterBallistics.startOutputFastFall();

        matchGainWasOn = matchGainOn;
    }

    if (loudnessBlankTicks > 0)
        --loudnessBlankTicks;

    updateMeterBallistics (dt);

    const auto gainReduction = processor.takeGainReductionPeaks();
    gainReductionDisplay.pushLevels (gainReduction.left, gainReduction.right);
    gainReductionLights.pushLevels (gainReduction.left, gainReduction.right);

    // A repaint that falls due while the frame asked for last is still on its way waits for it: that
    // frame paints the areas with the values as they stand when it paints.
    dynamicRepaintDue = framePacer.isRepaintTick() || dynamicRepaintDue;
    const auto frames = deliveredFrames != nullptr ? deliveredFrames->load() : 0;

    if (dynamicRepaintDue && ! (deliveredFrames != nullptr && framePacer.isFrameOnItsWay (frames, nowMs)))
    {
        dynamicRepaintDue = false;

        if (repaintDynamicAreas() && deliveredFrames != nullptr)
            framePacer.frameRequested (frames, nowMs);
    }
}

void MainComponentLumora::updateMeterBallistics (double elapsedMs)
{
    const auto input = processor.takeInputPeaks();
    const auto output = processor.takeOutputPeaks();
    meterBallistics.step (input, output, elapsedMs,
                          { processor.slowDownLightsOn.load(), processor.meters.transportPlaying.load() });
}

MainComponentLumora::MovingAreasPicture MainComponentLumora::getMovingAreasPicture() const
{
    MovingAreasPicture picture;
    const auto s = getScale();
    const auto barHeight = (float) getUnitBaseBounds().getHeight();
    const auto& levels = meterBallistics.getShownLevels();

    for (size_t i = 0; i < picture.meterFills.size(); ++i)
        picture.meterFills[i] = getMeterFillHeight (levels[i], barHeight);

    picture.loudnessTexts = getLoudnessTexts (readLoudness());
    picture.bypassed = isGlobalBypassOn();
    picture.driveHidden = hideDriveLevel;
    picture.driveFill = getDriveFillWidth (s, picture.bypassed);
    picture.unitAlt = unitBaseAltActive;
    picture.inputArrow = getGainArrowBounds (false);
    picture.outputArrow = getGainArrowBounds (true);
    return picture;
}

bool MainComponentLumora::repaintDynamicAreas()
{
    const auto bounds = getLocalBounds();
    auto now = getMovingAreasPicture();
    const auto* was = repaintedMovingAreas ? &*repaintedMovingAreas : nullptr;

    // Each area is repainted only when what it shows changed since its last repaint.
    int requests = 0;

    auto repaintArea = [&] (juce::Rectangle<int> area, bool changed)
    {
        if (! changed)
            return;

        if (const auto visible = area.getIntersection (bounds); ! visible.isEmpty())
        {
            repaint (visible);
            ++requests;
        }
    };

    auto differs = [was] (auto&& member) { return was == nullptr || member (*was); };
    const bool bypassChanged = differs ([&] (auto& w) { return w.bypassed != now.bypassed; });
    // A pair of bars is repainted once one of them moved by a pixel or more (or appeared or vanished);
    // until then the pair keeps the heights it was last repainted with.
    auto metersChanged = [&] (size_t first)
    {
        auto moved = [&] (const MovingAreasPicture& w, size_t i)
        {
            return std::abs (w.meterFills[i] - now.meterFills[i]) >= 1.0f || (w.meterFills[i] > 0.0f) != (now.meterFills[i] > 0.0f);
        };

        const bool changed = bypassChanged || differs ([&] (auto& w) { return moved (w, first) || moved (w, first + 1); });

        if (! changed)
            for (auto i : { first, first + 1 })
                now.meterFills[i] = was->meterFills[i];

        return changed;
    };

    using H = MainPanelLayout;
    repaintArea (layout.gainReductionDisplay, gainReductionDisplay.takePictureChange());
    repaintArea (layout.gainReductionLights, gainReductionLights.takePictureChange());
    repaintArea (layout.loudnessResetButton, differs ([&] (auto& w) { return w.loudnessTexts != now.loudnessTexts; }));

    if (! hideDriveLevel)
        repaintArea (layout.hotSpots[H::driveMeter],
                     bypassChanged || differs ([&] (auto& w) { return w.driveFill != now.driveFill || w.driveHidden; }));

    repaintArea (layout.hotSpots[H::inputMeters], metersChanged (0));
    repaintArea (layout.hotSpots[H::outputMeters], metersChanged (2));

    repaintArea (getGainArrowStrip (true), differs ([&] (auto& w) { return w.inputArrow != now.inputArrow; }));
    repaintArea (getGainArrowStrip (false), differs ([&] (auto& w) { return w.outputArrow != now.outputArrow; }));
    repaintArea (getLogoBounds().expanded (2), bypassChanged || differs ([&] (auto& w) { return w.unitAlt != now.unitAlt; }));

    repaintedMovingAreas = now;

    if (requests > 1)
        letRendererTakeAllRequests();

    return requests > 0;
}

void MainComponentLumora::letRendererTakeAllRequests()
{
    // JUCE's renderer wakes at the first repaint request and takes the pending requests before it
    // waits for the message thread to let it paint. A request made later in the same tick is painted
    // in that frame all the same, but leaves the renderer a second, empty frame to draw and present.
    // A job handed to the renderer ends its wait and makes it take the pending requests again. The
    // hand-over is itself a request, so the job waits until this call has returned and then hands
    // over an empty job from the renderer's own thread: after that the renderer takes the requests
    // of the whole tick.
    if (deliveredFrames == nullptr)
        return;

    auto* context = juce::OpenGLContext::getContextAttachedTo (*this);

    if (context == nullptr || ! context->isAttached())
        return;

    auto handedOver = std::make_shared<std::atomic<bool>> (false);

    context->executeOnGLThread ([handedOver, allowed = rendererJobsAllowed] (juce::OpenGLContext& renderer)
    {
        for (int i = 0; i < 1000 && ! handedOver->load(); ++i)
            std::this_thread::yield();

        // A context being detached runs its queued jobs first and takes no new ones.
        if (allowed->load())
            renderer.executeOnGLThread ([] (juce::OpenGLContext&) {}, false);
    }, false);

    handedOver->store (true);
}

//==============================================================================
void MainComponentLumora::showBypassOverlay (bool shouldShow)
{
    bypassOverlay.setVisible (shouldShow);
    bypassOverlay.setInterceptsMouseClicks (shouldShow, shouldShow);

    if (shouldShow)
    {
        bypassOverlay.toFront (false);
        tooltipPanel.toFront (false);
    }
}

void MainComponentLumora::showParameterChoice (PopupChooser& chooser, const char* parameterID, int lastIndex)
{
    auto* parameter = state.getParameter (parameterID);

    if (parameter == nullptr)
        return;

    const auto index = juce::jlimit (0, lastIndex, juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue())));

    if (index != chooser.selectedIndex && index < chooser.choices.size())
    {
        chooser.selectedIndex = index;
        chooser.repaint();
    }
}

void MainComponentLumora::onBypassOverlayClicked()
{
    // The attachment turns "globalBypassed" off and buttonClicked runs as for a click.
    bypassButton.setToggleState (false, juce::sendNotification);
    showBypassOverlay (false);
    repaint();
    refreshHoverAfterBypassChange();
}

void MainComponentLumora::setUnitColourOfViews (bool alternative)
{
    gainReductionLights.altColour = alternative;
    gainReductionDisplay.altColour = alternative;
    gainReductionLights.repaint();
    gainReductionDisplay.repaint();
}

void MainComponentLumora::stepRelease (float delta)
{
    // A person's step of the release is one complete change gesture for the host.
    const auto value = juce::jlimit (0.0f, 10.0f, (float) releaseControl.slider.getValue() + delta);
    ValueEditing::setValueAsGesture (releaseControl.slider, value);
    markPresetModified();
}

void MainComponentLumora::updateSoftSatTypeButtons()
{
    const auto index = softSatModeBox.getSelectedItemIndex();
    softSatTypeAButton.setToggleState (index != 1 && index != 2, juce::dontSendNotification);
    softSatTypeBButton.setToggleState (index == 1, juce::dontSendNotification);
    softSatTypeCButton.setToggleState (index == 2, juce::dontSendNotification);
}

void MainComponentLumora::setSoftSatTypeButtonsForcedOff (bool forcedOff)
{
    for (auto* button : { &softSatTypeAButton, &softSatTypeBButton, &softSatTypeCButton })
    {
        if (button->forcedOff != forcedOff)
        {
            button->forcedOff = forcedOff;
            button->repaint();
        }
    }
}

void MainComponentLumora::toggleKnobBypass (const char* parameterID, KnobLumora& knob)
{
    if (state.getParameter (parameterID) == nullptr)
        return;

    showModuleBypassLook (parameterID, toggleModuleBypass (parameterID));
    knob.repaint();
}

void MainComponentLumora::showModuleBypassLook (juce::StringRef bypassParameterID, bool bypassed)
{
    const std::pair<const char*, KnobLumora*> knobs[] { { moduleBypassIDs[0], &balanceKnob }, { moduleBypassIDs[1], &softSatKnob },
                                                        { moduleBypassIDs[2], &weightKnob }, { moduleBypassIDs[3], &widthKnob } };

    for (const auto& [id, knob] : knobs)
    {
        if (bypassParameterID != juce::StringRef (id))
            continue;

        knob->setBypassedLook (bypassed);

        // While bypassed the type buttons draw their unlit art, even the selected one.
        if (knob == &softSatKnob)
            setSoftSatTypeButtonsForcedOff (bypassed);
    }
}

juce::Component* MainComponentLumora::findSoftSatTypeButtonAt (juce::Point<int> pointInHotSpot)
{
    const auto point = pointInHotSpot + hotSpots[MainPanelLayout::softSatType].getPosition();

    for (auto* button : { &softSatTypeAButton, &softSatTypeBButton, &softSatTypeCButton, &softSatTypeDownButton, &softSatTypeUpButton })
        if (button->getBounds().contains (point))
            return button;

    return nullptr;
}

void MainComponentLumora::onTooltipRequest (bool show, const juce::String& tooltipId, int mode)
{
    // Shown only while the tooltips toggle is on; hidden whatever it says.
    if (! show)
        tooltipPanel.hideTooltip (tooltipId);
    else if (tooltipsToggle.getToggleState())
        tooltipPanel.showTooltip (tooltipId, mode);
}

