#include "MainComponentLumora.h"
#include "CorvaneAudioProcessorEditor.h"
#include "controls/UiScale.h"
#include "panels/SettingsComponent.h"
#include "processor/CorvaneAudioProcessor.h"

#include <algorithm>

MainComponentLumora::MainComponentLumora (CorvaneAudioProcessor& p, juce::AudioProcessorValueTreeState& s,
                                          CorvaneAudioProcessorEditor& e)
    : processor (p), state (s), editor (e),
      balanceKnob (p.knobStrip, p.lightStrip), softSatKnob (p.knobStrip, p.lightStrip),
      weightKnob (p.knobStrip, p.lightStrip), widthKnob (p.knobStrip, p.lightStrip)
{
    setOpaque (true);
    keepUnitColourWithProject();
    makeTextStylesAndPanelArt();

    // Children, in the order they are added (later ones lie on top).
    addGainStrips();
    addLimiterUnit();
    addModuleKnobs();
    settleUnitColour();
    addSoftSatTypeSelector();
    addSuggestAStartAndAbSwitch();
    addAssistantSheet();
    addUiScaleChooser();
    addFooterControls();
    addPresetsBar();
    addTopIconRow();
    addBypassVeil();
    addMakersMark();
    addUpdateStatusAndScaleCaption();
    state.state.addListener (this);   // the preset name and the module bypasses are followed from here on
    addLoudnessReset();
    showBypassOverlay (bypassButton.getToggleState());   // a bypassed project opens behind the veil
    addTooltipPanelAndHotSpots();
    setUpKnobCaptionsAndBypass();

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
TooltipHook MainComponentLumora::tooltipHook()
{
    return [this] (bool show, const juce::String& id, int mode) { onTooltipRequest (show, id, mode); };
}

void MainComponentLumora::addTooltipPanelAndHotSpots()
{
    addAndMakeVisible (tooltipPanel);

    // Hot spots over the painted art: their tooltip ids, the controls they pass clicks to, their own clicks.
    {
        using H = MainPanelLayout;
        const std::pair<H::HotSpot, const char*> tooltipIds[] {
            { H::inputMeters, "inputMeters" }, { H::outputMeters, "outputMeters" }, { H::shortTerm, "shortTerm" },
            { H::integrated, "integrated" }, { H::truePeak, "truePeak" }, { H::loudnessTextBox, "loudnessTextBox" },
            { H::driveMeter, "driveMeter" }, { H::limiter, "limiter" }, { H::presetSelector, "presetSelector" },
            { H::versionArea, "versionArea" }, { H::suggestAStart, "suggestAStart" }, { H::softSatType, "softSatType" },
            { H::vantrel, "vantrel" }, { H::bypass, "bypass" }, { H::settingsMenu, "settingsMenu" },
            { H::tooltips, "tooltips" }, { H::presetMenuIcon, "presetMenuIcon" }, { H::oversampling, ParameterIDs::oversampling },
            { H::dither, "dither" }, { H::logo, "logo" }, { H::abSwitch, "abSwitch" } };

        for (auto [index, id] : tooltipIds)
            hotSpots[(size_t) index].tooltipId = id;

        const std::pair<H::HotSpot, juce::Component*> forwards[] {
            { H::shortTerm, &loudnessResetButton }, { H::integrated, &loudnessResetButton },
            { H::truePeak, &loudnessResetButton }, { H::loudnessTextBox, &loudnessResetButton },
            { H::presetSelector, &presetNameButton }, { H::vantrel, &modeSelector }, { H::bypass, &bypassButton },
            { H::settingsMenu, &settingsButton }, { H::tooltips, &tooltipsToggle }, { H::presetMenuIcon, &presetMenuButton },
            { H::oversampling, &oversamplingChooser }, { H::dither, &ditherChooser } };

        // A control that takes its presses from a hot spot is never under the pointer itself, so
        // it takes no keyboard focus: JUCE's button reads a focus change as the pointer having left
        // it. The panel's first focusable control (the gear) had the focus back whenever the window
        // regained it, as it does with the first click after a pop-up took it, and lost that press.
        for (auto [index, target] : forwards)
        {
            hotSpots[(size_t) index].forwardTarget = target;
            target->setWantsKeyboardFocus (false);
        }

        // So do the soft-saturation type buttons, which their hot spot finds by position.
        for (auto* button : { &softSatTypeAButton, &softSatTypeBButton, &softSatTypeCButton, &softSatTypeDownButton, &softSatTypeUpButton })
            button->setWantsKeyboardFocus (false);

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

    // The hot spots over painted art report tooltips, except those over the preset arrows.
    {
        using H = MainPanelLayout;
        const H::HotSpot silent[] { H::presetPrevious, H::presetNext };

        for (size_t i = 0; i < hotSpots.size(); ++i)
            if (std::find (std::begin (silent), std::end (silent), (H::HotSpot) i) == std::end (silent))
                hotSpots[i].onTooltip = tooltipHook();
    }
}

void MainComponentLumora::onTooltipRequest (bool show, const juce::String& tooltipId, int mode)
{
    // Shown only while the tooltips toggle is on; hidden whatever it says.
    if (! show)
        tooltipPanel.hideTooltip (tooltipId);
    else if (tooltipsToggle.getToggleState())
        tooltipPanel.showTooltip (tooltipId, mode);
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
    return getParameterValue (ParameterIDs::globalBypassed) > 0.5f;
}

bool MainComponentLumora::setParameterAsGesture (juce::AudioProcessorValueTreeState& state, const char* parameterID, float normalised)
{
    auto* parameter = state.getParameter (parameterID);

    if (parameter == nullptr || ! std::isfinite (normalised))
        return false;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalised);
    parameter->endChangeGesture();
    return true;
}

void MainComponentLumora::storeSetting (CorvaneAudioProcessor& processor, const char* key, bool value)
{
    if (auto* settings = processor.analytics.getSettings())
    {
        settings->setValue (key, value ? "true" : "false");
        settings->saveIfNeeded();
    }
}

void MainComponentLumora::styleCaption (juce::Label& label, const juce::String& text, juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setJustificationType (justification);
    label.setBorderSize ({});
    label.setEditable (false);
    label.setColour (juce::Label::textColourId, captionGrey);
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
}

//==============================================================================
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

//==============================================================================
void MainComponentLumora::buttonClicked (juce::Button* button)
{
    if (button == &presetNextButton)
        selectNextPreset();
    else if (button == &presetPreviousButton)
        selectPreviousPreset();
    else if (button == &presetNameButton || button == &presetMenuButton)
        togglePresetWindow();
    else if (button == &settingsButton)
        toggleSettingsPanel();
    else if (button == &tooltipsToggle)
        setTooltipsEnabled (tooltipsToggle.getToggleState());
    else if (button == &bypassButton)
        showBypassVeil (bypassButton.getToggleState());
    else if (button == &loudnessResetButton)
        resetLoudnessReadouts();
    else if (button == &truePeakAwareToggle)
        resetHeldTruePeak();
    else if (button == &versionButton)
        showVersionPopup();

    else if (button == &releaseDownButton)
        stepRelease (-0.1f);
    else if (button == &releaseUpButton)
        stepRelease (0.1f);
    else if (button == &softSatTypeDownButton)
        stepSoftSatType (-1);
    else if (button == &softSatTypeUpButton)
        stepSoftSatType (1);
    else if (button == &softSatTypeAButton)
        selectSoftSatType (0);
    else if (button == &softSatTypeBButton)
        selectSoftSatType (1);
    else if (button == &softSatTypeCButton)
        selectSoftSatType (2);
    else if (button == &oneToOneToggle && readValueAsBool (oneToOneToggle))
        linkOutputToInput();   // the output jumps to minus the input at once
}

void MainComponentLumora::mouseEnter (const juce::MouseEvent&)
{
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void MainComponentLumora::mouseDown (const juce::MouseEvent& e)
{
    const auto clicked = [&e] (const juce::Component& child)
    {
        return e.eventComponent == &child || e.originalComponent == &child;
    };

    if (clicked (suggestAStartCaption))
        openAssistantPanel();
    else if (clicked (updateStatusLabel))
        openUpdateDownloadUrl();
}
