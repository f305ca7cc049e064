/*
 * Adds the assistant and settings sheets hidden and wires the settings sheet to processor flags,
 * the gain-reduction animation and the drive-level display. It keeps the settings button's toggle
 * in step with the sheet's visibility. keepOpenSheetsInFront lifts whichever sheets are open above
 * the other children, as showBypassOverlay needs.
 */
#include "MainComponentLumora.h"
#include "panels/SettingsComponent.h"
#include "processor/CorvaneAudioProcessor.h"

void MainComponentLumora::addAssistantSheet()
{
    // The "Suggest A Start" panel stays hidden until its hot spot opens it.
    addChildComponent (assistantPanel);
    hotSpots[(size_t) MainPanelLayout::suggestAStart].onClick = [this] { openAssistantPanel(); };
}

void MainComponentLumora::openAssistantPanel()
{
    if (assistantPanel.isVisible())
        return;

    assistantPanel.prepareToShow();
    assistantPanel.setVisible (true);
    assistantPanel.toFront (true);
}

//==============================================================================
void MainComponentLumora::createSettingsPanel()
{
    settingsPanel = std::make_unique<settingsComponent> (processor);
    addChildComponent (*settingsPanel);

    settingsPanel->onSettingsClosed = [this]
    {
        settingsPanel->setVisible (false);
        // Without notification, the button's listeners do not run for this change of state.
        settingsButton.setToggleState (false, juce::dontSendNotification);
    };

    settingsPanel->onShareUsageDataChanged = [this] (bool optIn) { processor.analytics.optUserIn (optIn); };

    settingsPanel->onStopAnimationChanged = [this] (bool backgroundVideoOn) { gainReductionDisplay.setAnimationStopped (! backgroundVideoOn); };
    // The flag is inverted: with background video on the animation runs, and with it off the
    // animation stops.
    gainReductionDisplay.setAnimationStopped (! settingsPanel->isBackgroundVideoOn());

    settingsPanel->onSlowDownLightsChanged = [this] (bool slow) { processor.slowDownLightsOn.exchange (slow); };
    // The sheet's value goes to the processor here, while offline oversampling below takes the
    // processor's value into the sheet.
    processor.slowDownLightsOn.store (settingsPanel->isSlowDownLightsOn());

    settingsPanel->onMaxOversamplingOfflineChanged = [this] (bool on) { processor.maxOversamplingOfflineOn.exchange (on); };
    settingsPanel->setMaxOversamplingOfflineOn (processor.maxOversamplingOfflineOn.load());

    // The drive meter's hot spot goes with it, so no tooltip shows over an empty place.
    settingsPanel->onHideDriveLevelChanged = [this] (bool hide) { onHideDriveLevelChanged (hide); };
    hideDriveLevel = settingsPanel->isHideDriveLevelOn();
}

void MainComponentLumora::toggleSettingsPanel()
{
    if (settingsPanel == nullptr)
        return;

    const auto show = ! settingsPanel->isVisible();
    settingsPanel->setVisible (show);

    if (show)
        settingsPanel->toFront (true);

    settingsButton.setToggleState (show, juce::dontSendNotification);
}

void MainComponentLumora::keepOpenSheetsInFront (bool takeFocus)
{
    // In their present order, so that the upper one stays on top.
    juce::Array<juce::Component*> openSheets;

    // getChildren lists children back to front, so with settings above the assistant, the
    // assistant is lifted first and settings last, leaving settings on top.
    for (auto* child : getChildren())
        if (child->isVisible() && (child == &assistantPanel || child == settingsPanel.get()))
            openSheets.add (child);

    // The sheets are collected first because toFront reorders the child list that would otherwise
    // be walked.
    for (auto* sheet : openSheets)
        sheet->toFront (takeFocus);
}
