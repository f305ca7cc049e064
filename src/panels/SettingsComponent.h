#pragma once

#include "controls/PaddedImageButton.h"
#include "controls/TextAndIconButtons.h"
#include "controls/TooltipManager.h"

#include <juce_data_structures/juce_data_structures.h>
#include <functional>

class CorvaneAudioProcessor;
class SettingsFile;

/** The settings sheet over the main panel: five on/off rows, each stored in the user's settings
    file at once and reported to the main panel through its callback. The main panel shows and
    hides it; every show reloads the file, so changes saved by other instances appear. */
class settingsComponent : public juce::Component,
                          public juce::Button::Listener
{
public:
    explicit settingsComponent (CorvaneAudioProcessor&);
    ~settingsComponent() override;

    std::function<void (bool)> onStopAnimationChanged;     // given backgroundVideoOn (true: animation runs)
    std::function<void()> onSettingsClosed;
    std::function<void (bool)> onShareUsageDataChanged, onSlowDownLightsChanged,
                               onMaxOversamplingOfflineChanged, onHideDriveLevelChanged;

    void setScale (float newScale);
    float getScale() const noexcept                 { return scale; }

    bool isBackgroundVideoOn() const noexcept       { return backgroundVideoOn; }
    bool isSlowDownLightsOn() const noexcept        { return slowDownLightsOn; }
    bool isHideDriveLevelOn() const noexcept        { return hideDriveLevelOn; }

    void setMaxOversamplingOfflineOn (bool isOn);
    void refreshShareUsageToggle();

    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    // The rows, in member order (the screen order is share usage, maximum oversampling offline,
    // slow down lights, stop animation, hide drive level).
    ToggleButton stopAnimationToggle, shareUsageToggle, slowDownLightsToggle,
                 maxOversamplingOfflineToggle, hideDriveLevelToggle;
    TooltipManager tooltipManager;
    PaddedImageButton closeButton;

private:
    struct Row;
    static constexpr int numRows = 5;
    static const Row rows[numRows];

    void rowClicked (const Row&);
    void readStoredRows();
    juce::String readSetting (const juce::String& key, const juce::String& defaultValue) const;
    void writeSetting (const juce::String& key, const juce::String& value);

    float scale = 1.0f;
    bool backgroundVideoOn = true, shareUsageDataOn = false, slowDownLightsOn = false,
         maxOversamplingOfflineOn = false, hideDriveLevelOn = false;

    CorvaneAudioProcessor& processor;
    SettingsFile* settings = nullptr;
    juce::Typeface::Ptr rowTypeface, titleTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (settingsComponent)
};
