#pragma once

#include "TooltipHook.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws 4x art centred in bounds at its natural size (a quarter of its pixels times the scale);
    nothing for a null image, a scale of 0 or less, or empty bounds. */
void drawIconCentred (juce::Graphics&, const juce::Image& image, float iconScale, juce::Rectangle<float> bounds);

/** The program's text toggle: only its text, in the on-colour or the off-colour, with no hover or
    press look; optionally the name at the left and "On"/"Off" at the right. */
class ToggleButton : public juce::TextButton
{
public:
    ToggleButton();
    ~ToggleButton() override;

    void setScale (float newScale);
    float getScale() const noexcept     { return scale; }

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    juce::Colour onColour { 91, 105, 201 };
    juce::Colour offColour { juce::Colours::white };
    juce::Font font;
    juce::Justification justification { juce::Justification::centred };
    float textTopOffset = 0.0f;
    bool showStateText = false;
    TooltipHook onTooltip;
    juce::String tooltipId;

protected:
    /** The bounds below the text top offset. */
    juce::Rectangle<int> getTextArea() const;
    juce::Colour getStateColour() const;

    float scale = 1.0f;
};

/** The "1:1" input/output link: digits and colon in two typefaces, top-centred. */
class OneToOneToggleButton : public ToggleButton
{
public:
    OneToOneToggleButton();
    ~OneToOneToggleButton() override;

    void setScale (float newScale);
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    juce::Font digitFont, colonFont;

private:
    void updateFonts();
};

/** A preset arrow: its image at a fixed size centred, or stretched over the button, or its
    text when there is no image. */
class PresetNavButton : public juce::TextButton
{
public:
    explicit PresetNavButton (const juce::String& nameAndText);
    ~PresetNavButton() override;

    void setScale (float newScale);

    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

    juce::Image image;
    int fixedImageWidth = 0, fixedImageHeight = 0;
    juce::Font font;

private:
    float scale = 1.0f;
};

class SettingsIconButton : public ToggleButton
{
public:
    SettingsIconButton();
    ~SettingsIconButton() override;
    void paintButton (juce::Graphics&, bool, bool) override;

    juce::Image icon;
    float iconScale = 1.0f;
};

class TooltipsToggleButton : public juce::ToggleButton
{
public:
    TooltipsToggleButton();
    ~TooltipsToggleButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void paintButton (juce::Graphics&, bool, bool) override;

    TooltipHook onTooltip;
    juce::String tooltipId;
    juce::Image onImage, offImage;
    float iconScale = 1.0f;
};

/** A push button drawn as one icon (the preset menu); it never keeps a state. */
class UnitColorSwitchIconButton : public juce::Button
{
public:
    UnitColorSwitchIconButton();
    ~UnitColorSwitchIconButton() override;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics&, bool, bool) override;

    TooltipHook onTooltip;
    juce::String tooltipId;
    juce::Image icon;
    float iconScale = 1.0f;
};

class BypassIconButton : public ToggleButton
{
public:
    BypassIconButton();
    ~BypassIconButton() override;
    void paintButton (juce::Graphics&, bool, bool) override;

    juce::Image offImage, onImage;
    float iconScale = 1.0f;
};
