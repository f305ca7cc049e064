#pragma once

#include "TooltipManager.h"
#include "ValueEditing.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The footer control's value label: the value followed by the suffix, in one colour. */
class FooterCustomLabel : public ValueEditing::ValueLabel
{
public:
    void paint (juce::Graphics&) override;

    juce::Colour textColour { juce::Colours::white };
    juce::String prefix, suffix;
    juce::Font valueFont;
};

/** A small numeric footer control ("STEREO LINK 40%", or an invisible area over the release
    display): vertical drag, wheel, or a typed value after a double-click change its hidden slider,
    which the owner binds to a parameter. */
class FooterParameterLumora : public juce::Component,
                              private juce::Label::Listener,
                              private juce::Slider::Listener
{
public:
    FooterParameterLumora();
    ~FooterParameterLumora() override;

    void setScale (float newScale);
    /** The value as the label shows it: `decimals` places, or a rounded integer for 0 decimals. */
    juce::String getValueText() const;
    juce::Colour getCurrentTextColour() const;

    TooltipHook onTooltip;
    juce::String tooltipId { "not assigned yet" };
    juce::Slider slider;
    FooterCustomLabel valueLabel;
    juce::Label nameLabel;
    bool fixedText = false;
    bool dimAtZero = false;
    juce::Colour dimColour { 142, 142, 142 };
    juce::Colour brightColour { 255, 255, 255 };
    float dragSensitivity = 0.125f;
    int dragReferenceHeight = 0;
    int decimals = 0;
    juce::String prefix, suffix;
    const int doubleClickTimeoutMs = ValueEditing::doubleClickTimeoutMs;

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override;
    void editorHidden (juce::Label*, juce::TextEditor&) override;
    void sliderValueChanged (juce::Slider*) override;
    void rebuildFonts();

    float prefixWidth = 0.0f;
    float scale = 1.0f;
    double dragStartValue = 0.0;
    int dragStartY = 0;
    juce::Font prefixFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FooterParameterLumora)
};
