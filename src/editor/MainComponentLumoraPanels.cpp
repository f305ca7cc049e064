/*
 * Creates the hidden settings sheet, ties its callbacks to processor flags and to the drive-level
 * flag, and shows or hides it on request; the assistant panel opens separately.
 */
#include "MainComponentLumora.h"
#include "panels/SettingsComponent.h"
#include "processor/CorvaneAudioProcessor.h"

void MainComponentLumora::createSettingsPanel()
{
    settingsPanel = std::make_unique<settingsComponent> (processor);
    addChildComponent (*settingsPanel);

    settingsPanel->onSettingsClosed = [this]
    {
        settingsPanel->setVisible (false);
        // settingsButton: toggle state off without notification
    };

    settingsPanel->onShareUsageDataChanged = [this] (bool optIn) { processor.analytics.optUserIn (optIn); };

    // gainReductionDisplay: setAnimationStopped (! backgroundVideoOn) from onStopAnimationChanged and at once
    settingsPanel->onSlowDownLightsChanged = [this] (bool slow) { processor.slowDownLightsOn.exchange (slow); };
    // Here the sheet's stored choice is pushed into the processor; for offline oversampling just
    // below, the processor's value goes into the sheet instead.
    processor.slowDownLightsOn.store (settingsPanel->isSlowDownLightsOn());

    settingsPanel->onMaxOversamplingOfflineChanged = [this] (bool on) { processor.maxOversamplingOfflineOn.exchange (on); };
    settingsPanel->setMaxOversamplingOfflineOn (processor.maxOversamplingOfflineOn.load());

    settingsPanel->onHideDriveLevelChanged = [this] (bool hide)
    {
        hideDriveLevel = hide;
        // The drive meter is drawn according to hideDriveLevel, so the panel must repaint to show
        // it or drop it.
        repaint();
    };
    hideDriveLevel = settingsPanel->isHideDriveLevelOn();
}

void MainComponentLumora::openAssistantPanel()
{
    // Returning early keeps prepareToShow from running again on a panel that is already open.
    if (assistantPanel.isVisible())
        return;

    assistantPanel.prepareToShow();
    assistantPanel.setVisible (true);
    assistantPanel.toFront (true);
}

void MainComponentLumora::toggleSettingsPanel()
{
    if (settingsPanel == nullptr)
        return;

    const auto show = ! settingsPanel->isVisible();
    settingsPanel->setVisible (show);

    if (show)
        settingsPanel->toFront (true);

    // settingsButton: toggle state = show, without notification
}
