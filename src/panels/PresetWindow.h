#pragma once

#include "PresetManagerComponentLumora.h"

/** The "Preset Manager" window: always on top, sized 520 x 340 times the UI and display scales,
    owning the browser, and kept by the window manager above the window of the opener (the editor)
    when one is given. Its close button only hides it. */
class PresetWindow : public juce::DocumentWindow
{
public:
    PresetWindow (CorvaneAudioProcessor& processor, float uiScale, float displayScale,
                  const juce::Component* opener = nullptr);

    void setScale (float uiScale, float displayScale);
    void closeButtonPressed() override;

    PresetManagerComponentLumora* getBrowser() const noexcept { return browser; }

    float scale = 1.0f;

private:
    PresetManagerComponentLumora* browser = nullptr;   // owned as the window's content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetWindow)
};
