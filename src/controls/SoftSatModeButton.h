#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A text button that draws an on or off bitmap stretched over its bounds (its text when it has
    none), with an optionally inset clickable area, and that can divert a Ctrl-click to a callback
    instead of clicking. */
class SoftSatModeButton : public juce::TextButton
{
public:
    explicit SoftSatModeButton (const juce::String& buttonText);
    ~SoftSatModeButton() override;

    void setScale (float newScale);

    std::function<void()> onCtrlClick;
    juce::Image onImage, offImage;
    /** Draws the off look while toggled on (the owner repaints after changing it). */
    bool forcedOff = false;
    int hitInsetTop = 0, hitInsetLeft = 0, hitInsetBottom = 0, hitInsetRight = 0;

    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

private:
    juce::Font textFont;
    float scale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SoftSatModeButton)
};
