#include "MainComponentLumora.h"
#include "CorvaneAudioProcessorEditor.h"
#include "controls/UiFonts.h"
#include "controls/UiScale.h"
#include "processor/CorvaneAudioProcessor.h"

void MainComponentLumora::addSuggestAStartAndAbSwitch()
{
    styleCaption (suggestAStartCaption, "Suggest A Start", juce::Justification::topLeft);
    suggestAStartCaption.setFont (UiFonts::makeFont (textStyles.captionFace, 11.8f, 0.02f));
    suggestAStartCaption.setInterceptsMouseClicks (true, false);
    suggestAStartCaption.addMouseListener (this, false);
    addAndMakeVisible (suggestAStartCaption);

    // A/B labels: their fonts follow the current slot.
    for (auto* label : { &abLabelA, &abLabelSeparator, &abLabelB })
    {
        styleCaption (*label, label == &abLabelA ? "A" : (label == &abLabelB ? "B" : "|"), juce::Justification::centredTop);
        label->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*label);
    }

    refreshAbLabels();
}

void MainComponentLumora::refreshAbLabels()
{
    const auto s = getScale();
    const auto active = UiFonts::makeFont (textStyles.captionFace, 11.8f * s, 0.02f);
    const auto inactive = UiFonts::makeFont (textStyles.regularFace, 11.8f * s, 0.0f);
    const bool slotA = processor.abCurrentSlot.load() == 1;

    abLabelA.setFont (slotA ? active : inactive);
    abLabelB.setFont (slotA ? inactive : active);
    abLabelSeparator.setFont (inactive);
}

bool MainComponentLumora::isAbLabelBold (bool slotA) const
{
    return (slotA ? abLabelA : abLabelB).getFont().getTypefacePtr() == textStyles.captionFace;
}

void MainComponentLumora::abSwitchClicked (juce::ModifierKeys mods)
{
    const int current = processor.abCurrentSlot.load();

    // Both slots then hold the same settings: switching keeps the sound.
    if (mods.isCtrlDown())
        processor.copyToOtherABSlot();

    processor.switchABSlot (1 - current);
    refreshAbLabels();
}

//==============================================================================
void MainComponentLumora::addUiScaleChooser()
{
    // The UI scale chooser starts on the stored scale's step without applying it again.
    if (auto* settings = processor.analytics.getSettings())
    {
        const auto index = UiScale::nearestStepIndex ((float) UiScale::parseStoredScale (settings->getValue ("pluginSizeScaler", "1.0")));

        if (index < uiScaleChooser.choices.size())
            uiScaleChooser.selectedIndex = index;
    }

    uiScaleChooser.onChange = [this] (int index) { onUiScaleChosen (index); };
    addAndMakeVisible (uiScaleChooser);
    uiScaleChooser.onTooltip = tooltipHook();
    uiScaleChooser.tooltipId = "uiScale";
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

//==============================================================================
void MainComponentLumora::addTopIconRow()
{
    const auto& art = processor.guiImages;

    // The settings sheet comes first: hidden until its icon shows it.
    createSettingsPanel();

    settingsButton.onColour = settingsButton.offColour = juce::Colours::transparentBlack;
    settingsButton.addListener (this);
    addAndMakeVisible (settingsButton);

    tooltipsToggle.onImage = art.tooltipsIconEngaged4xSizeV1_png;
    tooltipsToggle.offImage = art.tooltipsIconDisengaged4xSizeV1_png;
    {
        auto* settings = processor.analytics.getSettings();
        tooltipsToggle.setToggleState (settings == nullptr || settings->getValue ("tooltipsEnabled", "true") == "true",
                                       juce::dontSendNotification);
    }
    tooltipsToggle.addListener (this);
    addAndMakeVisible (tooltipsToggle);

    presetMenuButton.icon = art.presetMenuIcon4xSizeV1_png;
    presetMenuButton.addListener (this);
    addAndMakeVisible (presetMenuButton);

    bypassButton.offImage = art.globalBypassDisengagedButton4xSizeV1_png;
    bypassButton.onImage = art.globalBypassEngagedButton4xSizeV1_png;
    bypassButton.onColour = bypassButton.offColour = juce::Colours::transparentBlack;
    bypassButton.addListener (this);
    addAndMakeVisible (bypassButton);
    bypassAttachment = std::make_unique<ButtonAttachment> (state, ParameterIDs::globalBypassed, bypassButton);

    bypassButton.tooltipId = "bypass";
    settingsButton.tooltipId = "settingsMenu";
    tooltipsToggle.tooltipId = "tooltips";
    presetMenuButton.tooltipId = "presetMenuIcon";

    for (auto* hook : { &bypassButton.onTooltip, &settingsButton.onTooltip, &tooltipsToggle.onTooltip,
                        &presetMenuButton.onTooltip })
        *hook = tooltipHook();
}

void MainComponentLumora::setTooltipsEnabled (bool on)
{
    // A text showing now would otherwise stay until the pointer leaves its control.
    if (! on)
        tooltipPanel.dismiss();

    storeSetting (processor, "tooltipsEnabled", on);
    repaint();
}

void MainComponentLumora::showBypassVeil (bool on)
{
    showBypassOverlay (on);
    repaint();
    refreshHoverAfterBypassChange();
}

//==============================================================================
void MainComponentLumora::addBypassVeil()
{
    // The bypass veil: whatever the pointer moves to, the veil and the tooltip panel above it stay in front.
    bypassOverlay.onClick = [this] { onBypassOverlayClicked(); };
    bypassOverlay.onHoverTargetChanged = [this]
    {
        bypassOverlay.toFront (false);
        tooltipPanel.toFront (false);
    };
    bypassOverlay.setInterceptsMouseClicks (false, false);
    addChildComponent (bypassOverlay);
}

void MainComponentLumora::showBypassOverlay (bool shouldShow)
{
    bypassOverlay.setVisible (shouldShow);
    bypassOverlay.setInterceptsMouseClicks (shouldShow, shouldShow);

    if (shouldShow)
    {
        bypassOverlay.toFront (false);
        tooltipPanel.toFront (false);

        // A host can switch the bypass while a sheet is open: the sheet keeps its clicks, and the
        // veil lies over the panel once the sheet closes.
        keepOpenSheetsInFront (false);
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

void MainComponentLumora::refreshHoverAfterBypassChange()
{
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<MainComponentLumora> (this)]
    {
        if (safeThis != nullptr && ! safeThis->isBeingDestroyed.load())
            juce::Desktop::getInstance().getMainMouseSource().triggerFakeMove();
    });
}

//==============================================================================
void MainComponentLumora::addUpdateStatusAndScaleCaption()
{
    // The update status, a link when an update is offered.
    styleCaption (updateStatusLabel, "No Updates Available", juce::Justification::topLeft);
    updateStatusLabel.setFont (UiFonts::makeFont (textStyles.captionFace, 11.8f, 0.02f));
    updateStatusLabel.addMouseListener (this, false);
    addAndMakeVisible (updateStatusLabel);

    styleCaption (uiScaleCaption, "UI Scale:", juce::Justification::topLeft);
    uiScaleCaption.setFont (UiFonts::makeFont (textStyles.captionFace, 11.8f));
    uiScaleCaption.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (uiScaleCaption);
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
