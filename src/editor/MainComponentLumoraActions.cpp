#include "MainComponentLumora.h"
#include "CorvaneAudioProcessorEditor.h"
#include "ScaledImages.h"
#include "controls/UiScale.h"
#include "processor/CorvaneAudioProcessor.h"
#include "processor/ParameterIDs.h"

namespace
{
    /** Sets a parameter the way a person's click does: one change gesture, the host notified. */
    bool setParameterAsGesture (juce::AudioProcessorValueTreeState& state, const char* parameterID, float normalised)
    {
        auto* parameter = state.getParameter (parameterID);

        if (parameter == nullptr || ! std::isfinite (normalised))
            return false;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
        return true;
    }

    /** Writes a settings key and saves the file when the value changed; nothing without a store. */
    void storeSetting (CorvaneAudioProcessor& processor, const char* key, bool value)
    {
        if (auto* settings = processor.analytics.getSettings())
        {
            settings->setValue (key, value ? "true" : "false");
            settings->saveIfNeeded();
        }
    }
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

bool MainComponentLumora::readValueAsBool (juce::Button& button)
{
    return (bool) button.getToggleStateValue().getValue();
}

void MainComponentLumora::showBypassVeil (bool on)
{
    showBypassOverlay (on);
    repaint();
    refreshHoverAfterBypassChange();
}

void MainComponentLumora::setTooltipsEnabled (bool on)
{
    // A text showing now would otherwise stay until the pointer leaves its control.
    if (! on)
        tooltipPanel.dismiss();

    storeSetting (processor, "tooltipsEnabled", on);
    repaint();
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

//==============================================================================
void MainComponentLumora::abSwitchClicked (juce::ModifierKeys mods)
{
    const int current = processor.abCurrentSlot.load();

    // Both slots then hold the same settings: switching keeps the sound.
    if (mods.isCtrlDown())
        processor.copyToOtherABSlot();

    processor.switchABSlot (1 - current);
    refreshAbLabels();
}

void MainComponentLumora::openUpdateDownloadUrl()
{
    // The link came from the network: the update check opens it only when it is a plain https
    // (or loopback http) address, and starts the browser with an argument list, never a shell.
    if (processor.updateChecker.openDownloadLink())
        juce::Logger::writeToLog ("Opening the download link");
    else if (processor.updateChecker.updateAvailable && processor.updateChecker.showDownloadLink)
        juce::Logger::writeToLog ("Update available but no usable download URL provided");
}

void MainComponentLumora::refreshHoverAfterBypassChange()
{
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<MainComponentLumora> (this)]
    {
        if (safeThis != nullptr && ! safeThis->isBeingDestroyed.load())
            juce::Desktop::getInstance().getMainMouseSource().triggerFakeMove();
    });
}

void MainComponentLumora::setUnitBaseAltActive (bool alternative)
{
    const bool before = isUnitBaseAltActive();

    state.state.setProperty ("unitBaseAltActive", alternative, nullptr);
    storeSetting (processor, "defaultUnitBaseAltOn", alternative);

    if (alternative == before)
        return;

    // The art is switched by the next paint that redraws the whole panel (applyPendingUnitColour).
    framePacer.restartWarmUp();
    processor.setUnitImageSet (alternative);
    repaint();
}

void MainComponentLumora::resetLoudnessReadouts()
{
    processor.resetLoudness();
    shownShortTerm = shownIntegrated = -300.0f;
    shownTruePeak = -100.0f;
    loudnessBlankTicks = 10;
    repaint();
}

void MainComponentLumora::resetHeldTruePeak()
{
    processor.meters.truePeakLinear.store (0.0f);
    processor.meters.truePeakDb.store (-100.0f);
    shownTruePeak = -100.0f;
    repaint();
}

void MainComponentLumora::stepSoftSatType (int direction)
{
    // From no selection (-1) the up arrow gives A and the down arrow B.
    const auto index = softSatModeBox.getSelectedItemIndex();
    selectSoftSatType (direction > 0 ? (index + 1) % 3 : (index + 2) % 3);
}

void MainComponentLumora::selectSoftSatType (int index)
{
    softSatModeBox.setSelectedItemIndex (index, juce::sendNotificationAsync);

    if (index >= 0 && index < 3)
    {
        softSatTypeAButton.setToggleState (index == 0, juce::dontSendNotification);
        softSatTypeBButton.setToggleState (index == 1, juce::dontSendNotification);
        softSatTypeCButton.setToggleState (index == 2, juce::dontSendNotification);
    }
}

bool MainComponentLumora::toggleModuleBypass (const char* bypassParameterID)
{
    auto* parameter = state.getParameter (bypassParameterID);

    if (parameter == nullptr)
        return false;

    const bool bypassed = parameter->getValue() <= 0.5f;
    setParameterAsGesture (state, bypassParameterID, bypassed ? 1.0f : 0.0f);
    return bypassed;
}

void MainComponentLumora::onUiScaleChosen (int index)
{
    if (index < 0 || index >= UiScale::numSteps)
        return;

    const auto scale = editor.setUiScale (UiScale::stepAt (index));
    const auto step = UiScale::nearestStepIndex (scale);

    // Written directly, so the chooser does not report a second change.
    if (step < uiScaleChooser.choices.size())
    {
        uiScaleChooser.selectedIndex = step;
        uiScaleChooser.repaint();
    }
}

void MainComponentLumora::onHideDriveLevelChanged (bool hide)
{
    hideDriveLevel = hide;
    const auto& area = layout.hotSpots[MainPanelLayout::driveMeter];
    hotSpots[MainPanelLayout::driveMeter].setVisible (! hide);
    repaint (area.getX() - 2, area.getY() - 2, juce::jmax (area.getWidth(), -4) + 4, juce::jmax (area.getHeight(), -4) + 4);
}

juce::Rectangle<int> MainComponentLumora::getGainArrowStrip (bool input) const
{
    const auto s = getScale();
    const auto& arrow = input ? panelImages.inputArrow : panelImages.outputArrow;
    const auto control = input ? layout.inputControl : layout.outputControl;
    const auto artWidth = arrow.isNull() ? 24.0f : (float) arrow.getWidth() * 0.25f;
    const auto margin = juce::jmax (2, juce::roundToInt (4.0f * s));
    const auto x = juce::roundToInt ((input ? 27.0f : 772.5f) * s) - margin;

    return { x, control.getY() - margin,
             juce::jmax (1, juce::roundToInt (artWidth * s) + 2 * margin),
             juce::jmax (1, control.getHeight() + 2 * margin) };
}

//==============================================================================
void MainComponentLumora::sliderValueChanged (juce::Slider* slider)
{
    if (isBeingDestroyed.load())
        return;

    // A change the link itself made does not link back.
    if (slider == &inputControl.valueBox.slider && ! linkingFromOutput.load())
        linkOutputToInput();
    else if (slider == &outputControl.valueBox.slider && ! linkingFromInput.load())
        linkInputToOutput();
}

void MainComponentLumora::linkOutputToInput()    { linkGain (inputControl, outputControl, ParameterIDs::output, linkingFromInput); }
void MainComponentLumora::linkInputToOutput()    { linkGain (outputControl, inputControl, ParameterIDs::threshold, linkingFromOutput); }

void MainComponentLumora::linkGain (const MovingParameterLumora& source, const MovingParameterLumora& target,
                                    const char* targetParameterID, std::atomic<bool>& linking)
{
    // The gain the user holds is theirs: automation of the other side does not move it.
    if (isBeingDestroyed.load() || ! readValueAsBool (oneToOneToggle) || target.isDragging())
        return;

    auto* parameter = state.getParameter (targetParameterID);
    const auto value = source.valueBox.slider.getValue();

    if (parameter == nullptr || ! std::isfinite (value))
        return;

    const auto linked = parameter->getNormalisableRange().getRange().clipValue ((float) -value);
    const auto normalised = parameter->convertTo0to1 (linked);

    // Nothing to write when the pair already holds: a host echoing the linked value back ends here.
    if (std::abs (parameter->getValue() - normalised) <= 1.0e-6f)
        return;

    // The target's slider follows inside this write, on this thread, so the flag is still set
    // when its change comes back to sliderValueChanged.
    linking.exchange (true);
    setParameterAsGesture (state, targetParameterID, normalised);
    linking.exchange (false);
}

void MainComponentLumora::sliderDragStarted (juce::Slider*) {}

//==============================================================================
// Openers of the panels other widgets own.
void MainComponentLumora::togglePresetWindow()
{
    if (presetWindow != nullptr && presetWindow->isVisible())
        return presetWindow->setVisible (false);

    if (presetWindow != nullptr)
    {
        presetWindow->setVisible (true);
    }
    else
    {
        presetWindow = makePresetWindow (processor, editor.uiScale, getPhysicalPixelScale (editor));

        // The window is the panel's, so the browser never calls back into a panel that is gone.
        if (auto* browser = presetWindow->getBrowser())
            browser->onPresetChanged = [this] { onPresetWindowLoad(); };
    }

    presetWindow->toFront (true);

    if (auto* browser = presetWindow->getBrowser())
    {
        browser->refreshPresetSubfolders();
        browser->syncPresetSelection();
    }
}

std::unique_ptr<PresetWindow> MainComponentLumora::makePresetWindow (CorvaneAudioProcessor& p, const float& uiScale,
                                                                     const float& physicalScale)
{
    return std::make_unique<PresetWindow> (p, uiScale, physicalScale);
}

void MainComponentLumora::showVersionPopup()
{
    if (! processor.guiImages.orvikLumoraSubmarkPopUp4xSizeV1_png.isValid())
        return;

    const auto text = "Version " + processor.versionText;

    if (submarkPopup.versionText != text)
    {
        submarkPopup.versionText = text;
        submarkPopup.repaint();
    }

    submarkPopup.setVisible (true);
    submarkPopup.setInterceptsMouseClicks (true, true);
    submarkPopup.toFront (true);
}
